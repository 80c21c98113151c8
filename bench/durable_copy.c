/* The yardstick of the in-place benchmark: the least a program does to rewrite a file durably.
 * Copies FILE to FILE.tmp, waits until the copy is on the disk, renames it over FILE and syncs
 * the folder. Usage: durable_copy FILE */
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int fail(const char* what) {
    perror(what);
    return 1;
}

int main(int argc, char** argv) {
    static char buffer[1 << 16];
    char temporary[4096];
    char folder[4096];
    if (argc != 2 || snprintf(temporary, sizeof temporary, "%s.tmp", argv[1]) >= 4096) {
        fputs("usage: durable_copy FILE\n", stderr);
        return 2;
    }
    const int in = open(argv[1], O_RDONLY);
    const int out = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        return fail("open");
    }
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0) {
            return fail("read");
        }
        if (n == 0) {
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, (size_t)(n - done));
            if (w < 0) {
                return fail("write");
            }
            done += w;
        }
    }
    if (fsync(out) != 0 || close(out) != 0 || close(in) != 0) {
        return fail("fsync");
    }
    if (rename(temporary, argv[1]) != 0) {
        return fail("rename");
    }
    strcpy(folder, argv[1]);
    const int dir = open(dirname(folder), O_RDONLY | O_DIRECTORY);
    if (dir < 0 || fsync(dir) != 0) {
        return fail("folder");
    }
    close(dir);
    return 0;
}
