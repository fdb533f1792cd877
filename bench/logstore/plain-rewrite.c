// SPDX-License-Identifier: MIT
/* The plain rewrite, the yardstick for a silent run: the least a program can
 * do that keeps a counted log safe when it copies the whole log through its
 * own memory. It locks the log, reads it whole, raises the count, writes a
 * temporary file with the new count and one more line, flushes it, renames
 * it over the log and flushes the folder. Usage: plain-rewrite <log> */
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
    char* data = malloc((size_t)st.st_size + 1);
    size_t got = 0;
    while (got < (size_t)st.st_size) {
        ssize_t n = read(fd, data + got, (size_t)st.st_size - got);
        if (n <= 0)
            return 1;
        got += (size_t)n;
    }
    char* eol = memchr(data, '\r', got);
    if (eol == NULL)
        return 1;
    long count = strtol(data, NULL, 10) + 1;
    char head[32];
    int headLength = snprintf(head, sizeof head, "%ld", count);
    char temp[4096];
    snprintf(temp, sizeof temp, "%s.tmp", path);
    int out = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return 1;
    const char line[] = "12/22/26\t01:30:06\r\n";
    if (WriteAll(out, head, (size_t)headLength) != 0 ||
        WriteAll(out, eol, got - (size_t)(eol - data)) != 0 ||
        WriteAll(out, line, sizeof line - 1) != 0 || fsync(out) != 0 || close(out) != 0 ||
        rename(temp, path) != 0)
        return 1;
    char folderPath[4096];
    snprintf(folderPath, sizeof folderPath, "%s", path);
    int folder = open(dirname(folderPath), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0 || close(folder) != 0)
        return 1;
    free(data);
    close(fd);
    return 0;
}
