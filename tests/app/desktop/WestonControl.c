// SPDX-License-Identifier: MIT
// A module for the weston compositor that lets the tests see and close the
// windows on it, as a user would. It listens on the socket that
// TALLYVANE_WESTON_CONTROL names, one order per connection:
//   list         one line per window: 1 when it is mapped (else 0), its
//                width x height, its title
//   close TITLE  the compositor's close request to every window of that title
#define _GNU_SOURCE
#include <libweston-desktop/libweston-desktop.h>
#include <libweston/libweston.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server-core.h>

int wet_module_init(struct weston_compositor* compositor, int* argc, char* argv[]);

static struct weston_compositor* Compositor;

// Every desktop surface that has a view in one of the layers.
static void EachWindow(void (*work)(struct weston_desktop_surface*, struct weston_surface*, void*),
                       void* data) {
    struct weston_layer* layer;
    wl_list_for_each(layer, &Compositor->layer_list, link) {
        struct weston_view* view;
        wl_list_for_each(view, &layer->view_list.link, layer_link.link) {
            if (weston_surface_is_desktop_surface(view->surface))
                work(weston_surface_get_desktop_surface(view->surface), view->surface, data);
        }
    }
}

static void ListOne(struct weston_desktop_surface* window, struct weston_surface* surface,
                    void* data) {
    FILE* out = data;
    const struct weston_geometry geometry = weston_desktop_surface_get_geometry(window);
    const char* title = weston_desktop_surface_get_title(window);
    fprintf(out, "%d %dx%d %s\n", weston_surface_is_mapped(surface) ? 1 : 0, geometry.width,
            geometry.height, title ? title : "");
}

struct CloseOrder {
    const char* Title;
    int Closed;
};

static void CloseOne(struct weston_desktop_surface* window, struct weston_surface* surface,
                     void* data) {
    (void)surface;
    struct CloseOrder* order = data;
    const char* title = weston_desktop_surface_get_title(window);
    if (title != NULL && strcmp(title, order->Title) == 0) {
        weston_desktop_surface_close(window);
        ++order->Closed;
    }
}

static int Serve(int listener, uint32_t mask, void* data) {
    (void)mask;
    (void)data;
    const int connection = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
    if (connection < 0)
        return 0;
    char line[512];
    size_t length = 0;
    while (length + 1 < sizeof line) {
        const ssize_t got = read(connection, line + length, 1);
        if (got != 1 || line[length] == '\n')
            break;
        ++length;
    }
    line[length] = '\0';
    FILE* out = fdopen(connection, "w");
    if (out == NULL) {
        close(connection);
        return 0;
    }
    if (strcmp(line, "list") == 0) {
        EachWindow(ListOne, out);
    } else if (strncmp(line, "close ", 6) == 0) {
        struct CloseOrder order = {line + 6, 0};
        EachWindow(CloseOne, &order);
        fprintf(out, "closed %d\n", order.Closed);
    }
    fclose(out);
    return 0;
}

int wet_module_init(struct weston_compositor* compositor, int* argc, char* argv[]) {
    (void)argc;
    (void)argv;
    Compositor = compositor;
    const char* path = getenv("TALLYVANE_WESTON_CONTROL");
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    if (path == NULL || strlen(path) >= sizeof address.sun_path)
        return -1;
    strcpy(address.sun_path, path);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
        listen(listener, 8) != 0)
        return -1;
    wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display), listener,
                         WL_EVENT_READABLE, Serve, NULL);
    return 0;
}
