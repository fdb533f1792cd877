// SPDX-License-Identifier: MIT
/* Starts a program and prints the microseconds from its start until the X
 * server maps its first top-level window, then the peak resident memory of
 * the program at that moment in KiB: "<us> <KiB>". The program is then
 * killed, so a window run ends without a write. Usage: map-time <program>
 * [args...], with DISPLAY set and no window manager (the window is then a
 * child of the root window). */
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

static long PeakKib(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* status = fopen(path, "r");
    if (status == NULL)
        return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, status) != NULL)
        if (strncmp(line, "VmHWM:", 6) == 0)
            kib = strtol(line + 6, NULL, 10);
    fclose(status);
    return kib;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(connection, xcb_change_window_attributes_checked(
                                      connection, screen->root, XCB_CW_EVENT_MASK, &mask));
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid;
    if (posix_spawn(&pid, argv[1], NULL, NULL, argv + 1, environ) != 0)
        return 2;
    xcb_generic_event_t* event;
    while ((event = xcb_wait_for_event(connection)) != NULL) {
        const int type = event->response_type & 0x7f;
        free(event);
        if (type == XCB_MAP_NOTIFY)
            break;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const long peak = PeakKib(pid);
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
    xcb_disconnect(connection);
    if (event == NULL)
        return 1;
    printf("%lld %ld\n",
           ((end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec)) / 1000,
           peak);
    return 0;
}
