/* pipe_read_count.c: preloaded into KDE's desktop portal, says on stderr how many bytes it read from each pipe of its
 * own before it closed the pipe's end:
 *
 *   pipe_read_count: 4207280 bytes
 *
 * The portal gets KWin's raw picture of the screen through such a pipe, and turns whatever arrived into the PNG it
 * hands the program, with no word when less came than the picture's size. The tests compare the count with the size
 * they expect, so that they know whether the program was given the whole screen.
 *
 *   cc -shared -fPIC -O2 -o pipe_read_count.so pipe_read_count.c -ldl
 *   LD_PRELOAD=./pipe_read_count.so xdg-desktop-portal-kde
 *
 * Only pipes that the program's own code makes (pipe2() called from the executable, not from a library) are counted.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/auxv.h>
#include <unistd.h>

#define MAX_FDS 4096

/* per file descriptor: 0 not counted, else 1 + the bytes read so far */
static _Atomic long long counts[MAX_FDS];

static void *next(const char *name)
{
    void *p = dlsym(RTLD_NEXT, name);
    if (!p) {
        fprintf(stderr, "pipe_read_count: no %s\n", name);
        abort();
    }
    return p;
}

static int from_executable(const void *addr)
{
    Dl_info caller, executable;
    const void *phdr = (const void *)getauxval(AT_PHDR);
    return phdr && dladdr(addr, &caller) && dladdr(phdr, &executable) && caller.dli_fbase == executable.dli_fbase;
}

int pipe2(int fds[2], int flags)
{
    static int (*real)(int[2], int);
    if (!real)
        real = next("pipe2");
    int r = real(fds, flags);
    if (r == 0 && fds[0] >= 0 && fds[0] < MAX_FDS && from_executable(__builtin_return_address(0)))
        atomic_store(&counts[fds[0]], 1);
    return r;
}

ssize_t read(int fd, void *buf, size_t size)
{
    static ssize_t (*real)(int, void *, size_t);
    if (!real)
        real = next("read");
    ssize_t n = real(fd, buf, size);
    if (n > 0 && fd >= 0 && fd < MAX_FDS && atomic_load(&counts[fd]) > 0)
        atomic_fetch_add(&counts[fd], n);
    return n;
}

int close(int fd)
{
    static int (*real)(int);
    if (!real)
        real = next("close");
    long long count = fd >= 0 && fd < MAX_FDS ? atomic_exchange(&counts[fd], 0) : 0;
    if (count > 0) {
        char line[64];
        int len = snprintf(line, sizeof line, "pipe_read_count: %lld bytes\n", count - 1);
        if (write(2, line, (size_t)len) < 0) {
            /* nowhere to say it */
        }
    }
    return real(fd);
}
