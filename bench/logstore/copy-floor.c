// SPDX-License-Identifier: MIT
/* The floor for a silent run: the plain rewrite's steps, but the entries go
 * from the old log to the temporary file in the kernel (copy_file_range),
 * never through the program's memory. It checks nothing of the entries, so
 * no real program can be faster. Usage: copy-floor <log> */
#define _GNU_SOURCE
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static int WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n <= 0)
            return -1;
        data += n;
        size -= (size_t)n;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const char* path = argv[1];
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || flock(fd, LOCK_EX) != 0 || fstat(fd, &st) != 0)
        return 1;
    /* The count line is all that changes: the rest is copied from its CR on. */
    char head[4096];
    ssize_t got = pread(fd, head, sizeof head, 0);
    if (got <= 0)
        return 1;
    char* eol = memchr(head, '\r', (size_t)got);
    if (eol == NULL)
        return 1;
    long count = strtol(head, NULL, 10) + 1;
    char number[32];
    int numberLength = snprintf(number, sizeof number, "%ld", count);
    char temp[4096];
    snprintf(temp, sizeof temp, "%s.tmp", path);
    int out = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || WriteAll(out, number, (size_t)numberLength) != 0)
        return 1;
    off_t from = eol - head;
    /* The output's own offset moves with the copy, so the last line follows. */
    while (from < st.st_size) {
        ssize_t n = copy_file_range(fd, &from, out, NULL, (size_t)(st.st_size - from), 0);
        if (n <= 0)
            return 1;
    }
    const char line[] = "12/22/26\t01:30:06\r\n";
    if (WriteAll(out, line, sizeof line - 1) != 0 || fsync(out) != 0 || close(out) != 0 ||
        rename(temp, path) != 0)
        return 1;
    char folderPath[4096];
    snprintf(folderPath, sizeof folderPath, "%s", path);
    int folder = open(dirname(folderPath), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0 || close(folder) != 0)
        return 1;
    close(fd);
    return 0;
}
