/* The floor of replacing many files durably at once, the yardstick of the many files in the
 * in-place benchmark: each FILE is copied whole to FILE.tmp beside itself, one syncfs makes all
 * the copies durable, each copy is renamed over its FILE, and a second syncfs makes the renames
 * durable. No program that keeps each file whole on the disk at every instant does less.
 * Usage: replace_floor FILE... */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int fail(const char* what, const char* name) {
    fprintf(stderr, "replace_floor: %s: ", name);
    perror(what);
    return 1;
}

static char* temporary_of(const char* name) {
    const size_t length = strlen(name);
    char* temporary = malloc(length + sizeof ".tmp");
    if (temporary != NULL) {
        memcpy(temporary, name, length);
        memcpy(temporary + length, ".tmp", sizeof ".tmp");
    }
    return temporary;
}

static int copy(const char* name, const char* temporary) {
    static char buffer[1 << 16];
    const int in = open(name, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return fail("open", name);
    }
    const int out = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return fail("open", temporary);
    }
    int status = 0;
    for (ssize_t n; status == 0 && (n = read(in, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            status = fail("read", name);
        }
        for (ssize_t done = 0; status == 0 && done < n;) {
            const ssize_t w = write(out, buffer + done, (size_t)(n - done));
            if (w < 0) {
                status = fail("write", temporary);
                break;
            }
            done += w;
        }
    }
    if (close(out) != 0 && status == 0) {
        status = fail("close", temporary);
    }
    close(in);
    return status;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fputs("usage: replace_floor FILE...\n", stderr);
        return 2;
    }
    char** temporaries = calloc((size_t)argc, sizeof *temporaries);
    if (temporaries == NULL) {
        return fail("calloc", argv[0]);
    }
    for (int i = 1; i < argc; ++i) {
        temporaries[i] = temporary_of(argv[i]);
        if (temporaries[i] == NULL || copy(argv[i], temporaries[i]) != 0) {
            return 1;
        }
    }
    const int any = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (any < 0 || syncfs(any) != 0) {
        return fail("syncfs", argv[1]);
    }
    for (int i = 1; i < argc; ++i) {
        if (rename(temporaries[i], argv[i]) != 0) {
            return fail("rename", temporaries[i]);
        }
    }
    if (syncfs(any) != 0) {
        return fail("syncfs", argv[1]);
    }
    close(any);
    for (int i = 1; i < argc; ++i) {
        free(temporaries[i]);
    }
    free(temporaries);
    return 0;
}
