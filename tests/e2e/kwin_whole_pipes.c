/* kwin_whole_pipes.c: preloaded into kwin_wayland 6, makes Qt's writes into a non-blocking pipe wait until the pipe
 * takes all they were given.
 *
 *   cc -shared -fPIC -O2 -o kwin_whole_pipes.so kwin_whole_pipes.c -ldl
 *   LD_PRELOAD=./kwin_whole_pipes.so kwin_wayland ...
 *
 * KWin 6.3 writes a screenshot into the caller's pipe from a thread, through a buffered QFile on a non-blocking
 * descriptor. Its last write of under 16 KiB only fills QFile's buffer, and QFile flushes that buffer as it closes
 * with one write(), which takes no more than the pipe has room for then: when the reader has not yet emptied the pipe,
 * the picture's last few kilobytes are dropped without a word. KDE's portal, which reads 4 KiB at a time, is often
 * that late on a loaded machine. Here a write() that Qt's own code (libQt6Core) makes into a non-blocking pipe, and
 * that the pipe takes only part of, goes on once the pipe has room, for up to WAIT_MS in all; the reader gets the
 * whole picture. Nothing else is changed: other callers, other descriptors, and writes the pipe takes whole.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define WAIT_MS 10000

static void *next(const char *name)
{
    void *p = dlsym(RTLD_NEXT, name);
    if (!p) {
        fprintf(stderr, "kwin_whole_pipes: no %s\n", name);
        abort();
    }
    return p;
}

static int from_qt_core(const void *addr)
{
    Dl_info info;
    return dladdr(addr, &info) && info.dli_fname && strstr(info.dli_fname, "libQt6Core.so");
}

static int is_non_blocking_pipe(int fd)
{
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_NONBLOCK) && fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

ssize_t write(int fd, const void *data, size_t size)
{
    static ssize_t (*real)(int, const void *, size_t);
    if (!real)
        real = next("write");
    ssize_t n = real(fd, data, size);
    if ((n >= 0 && (size_t)n == size) || (n < 0 && errno != EAGAIN))
        return n;
    int error = errno;
    if (!from_qt_core(__builtin_return_address(0)) || !is_non_blocking_pipe(fd)) {
        errno = error;
        return n;
    }
    size_t done = n > 0 ? (size_t)n : 0;
    int waited = 0;
    while (done < size && waited < WAIT_MS) {
        struct pollfd p = {.fd = fd, .events = POLLOUT};
        int ready = poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready == 0 || ready < 0) {
            waited += ready == 0 ? 100 : 0;
            continue;
        }
        if (!(p.revents & POLLOUT))
            break; /* the reader is gone: the caller sees the part written */
        ssize_t m = real(fd, (const char *)data + done, size - done);
        if (m > 0)
            done += (size_t)m;
        else if (m < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    if (done == 0) {
        errno = EAGAIN;
        return -1;
    }
    return (ssize_t)done;
}
