// SPDX-License-Identifier: MIT
/* The yardstick for a silent run: the least a program can do that keeps
 * a counted log safe. It reads the file, raises the count, writes it all to
 * a temporary file with one more line, flushes it and renames it over the
 * log. Usage: baseline <log> */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const char* path = argv[1];
    int fd = open(path, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return 1;
    char* data = malloc((size_t)st.st_size + 1);
    size_t got = 0;
    while (got < (size_t)st.st_size) {
        ssize_t n = read(fd, data + got, (size_t)st.st_size - got);
        if (n <= 0)
            return 1;
        got += (size_t)n;
    }
    close(fd);
    char* eol = memchr(data, '\r', got);
    if (eol == NULL)
        return 1;
    long count = strtol(data, NULL, 10) + 1;
    char head[32];
    int headLength = snprintf(head, sizeof head, "%ld", count);
    char temp[4096];
    snprintf(temp, sizeof temp, "%s.tmp", path);
    int out = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0)
        return 1;
    const char line[] = "12/22/26\t01:30:06\r\n";
    if (write(out, head, (size_t)headLength) != headLength ||
        write(out, eol, got - (size_t)(eol - data)) != (ssize_t)(got - (size_t)(eol - data)) ||
        write(out, line, sizeof line - 1) != (ssize_t)(sizeof line - 1) || fsync(out) != 0 ||
        close(out) != 0 || rename(temp, path) != 0)
        return 1;
    free(data);
    return 0;
}
