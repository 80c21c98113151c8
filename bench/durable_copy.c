/* The yardstick of the in-place benchmark: the least a program does to rewrite files durably.
 * For each FILE in turn, copies it to FILE.tmp, waits until the copy is on the disk, renames it
 * over FILE and syncs the folder. Usage: durable_copy FILE... */
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int fail(const char* what) {
    perror(what);
    return 1;
}

static int rewrite(const char* name) {
    static char buffer[1 << 16];
    char temporary[4096];
    char folder[4096];
    if (snprintf(temporary, sizeof temporary, "%s.tmp", name) >= 4096) {
        fputs("durable_copy: name too long\n", stderr);
        return 2;
    }
    const int in = open(name, O_RDONLY);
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
    if (rename(temporary, name) != 0) {
        return fail("rename");
    }
    strcpy(folder, name);
    const int dir = open(dirname(folder), O_RDONLY | O_DIRECTORY);
    if (dir < 0 || fsync(dir) != 0) {
        return fail("folder");
    }
    close(dir);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fputs("usage: durable_copy FILE...\n", stderr);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const int status = rewrite(argv[i]);
        if (status != 0) {
            return status;
        }
    }
    return 0;
}
