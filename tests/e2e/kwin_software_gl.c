/* kwin_software_gl.c: lets kwin_wayland 6.3's virtual backend composite with OpenGL (Mesa's llvmpipe) on a machine with no
 * DRM device at all, so that its screenshot effect (org.kde.KWin.ScreenShot2, which needs OpenGL compositing) loads.
 *
 *   cc -shared -fPIC -O2 -o kwin_software_gl.so kwin_software_gl.c -ldl
 *   LD_PRELOAD=./kwin_software_gl.so kwin_wayland --virtual ...
 *
 * KWin 6.3's virtual backend offers OpenGL only when drmGetDevices2() finds a render node that gbm_create_device()
 * accepts; it then asks EGL for a GBM display and renders into GBM buffers imported as EGLImages (dma-buf). Here, for
 * callers in libkwin only and only when the system has no DRM device:
 *   - drmGetDevices2() reports one platform device whose render node is FAKE_NODE; open() of it gives a memfd;
 *   - gbm_create_device() on that memfd gives a stand-in device whose buffers are memfds (linear, 4 bytes a pixel);
 *   - KWin::EglDisplay::create() gets Mesa's surfaceless display (EGL_PLATFORM_SURFACELESS_MESA) in place of the
 *     GBM one;
 *   - KWin::EglDisplay::importDmaBufAsImage() of a stand-in buffer gives an EGLImage of a fresh GL texture of that
 *     size in the current context (KWin only renders into these buffers: the virtual output shows them to nobody).
 * Everything else (the scene, effects, the screenshot effect, clients' wl_shm buffers) is KWin's own OpenGL path.
 * Nothing is faked when a real DRM device exists. KWIN_SWGL_DEBUG=1 logs to stderr.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#define FAKE_NODE "/dev/dri/renderD128"
#define DRM_MEMFD "kwin-swgl-drm"
#define BO_MEMFD "kwin-swgl-bo"

static int debug_on(void)
{
    static int v = -1;
    if (v < 0) {
        const char *e = getenv("KWIN_SWGL_DEBUG");
        v = e && *e && *e != '0';
    }
    return v;
}
#define DBG(...) do { if (debug_on()) { fprintf(stderr, "kwin_swgl: " __VA_ARGS__); fputc('\n', stderr); } } while (0)

static void *next(const char *name)
{
    void *p = dlsym(RTLD_NEXT, name);
    if (!p) {
        fprintf(stderr, "kwin_swgl: no %s\n", name);
        abort();
    }
    return p;
}

static int from_libkwin(const void *addr)
{
    Dl_info info;
    return dladdr(addr, &info) && info.dli_fname && strstr(info.dli_fname, "libkwin.so");
}

static int fd_is(int fd, const char *memfd_name)
{
    char link[64], target[256];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return 0;
    target[n] = 0;
    char want[128];
    snprintf(want, sizeof want, "/memfd:%s", memfd_name);
    return strncmp(target, want, strlen(want)) == 0;
}

/* ---- libdrm: drmGetDevices2 / drmFreeDevices (layout of xf86drm.h's drmDevice) ---- */
#define DRM_NODE_PRIMARY 0
#define DRM_NODE_RENDER 2
#define DRM_NODE_MAX 3
#define DRM_BUS_PLATFORM 2
typedef struct {
    char **nodes;
    int available_nodes;
    int bustype;
    union { void *any; struct { char fullname[512]; } *platform; } businfo;
    union { void *any; struct { char **compatible; } *platform; } deviceinfo;
} drm_device;


static drm_device *make_fake_device(void)
{
    drm_device *d = calloc(1, sizeof *d);
    d->nodes = calloc(DRM_NODE_MAX, sizeof(char *));
    d->nodes[DRM_NODE_RENDER] = strdup(FAKE_NODE);
    d->available_nodes = 1 << DRM_NODE_RENDER;
    d->bustype = DRM_BUS_PLATFORM;
    d->businfo.platform = calloc(1, sizeof *d->businfo.platform);
    strcpy(d->businfo.platform->fullname, "kwin-swgl");
    d->deviceinfo.platform = calloc(1, sizeof *d->deviceinfo.platform);
    d->deviceinfo.platform->compatible = calloc(2, sizeof(char *));
    return d;
}

static void free_fake_device(drm_device *d)
{
    free(d->nodes[DRM_NODE_RENDER]);
    free(d->nodes);
    free(d->businfo.platform);
    free(d->deviceinfo.platform->compatible);
    free(d->deviceinfo.platform);
    free(d);
}

int drmGetDevices2(uint32_t flags, drm_device **devices, int max)
{
    static int (*real)(uint32_t, drm_device **, int);
    if (!real)
        real = next("drmGetDevices2");
    int n = real(flags, devices, max);
    if (n > 0 || !from_libkwin(__builtin_return_address(0)))
        return n;
    DBG("no DRM device: reporting %s to kwin", FAKE_NODE);
    if (!devices || max < 1)
        return 1;
    devices[0] = make_fake_device();
    return 1;
}

void drmFreeDevices(drm_device **devices, int count)
{
    static void (*real)(drm_device **, int);
    if (!real)
        real = next("drmFreeDevices");
    for (int i = 0; devices && i < count; i++) {
        if (devices[i] && devices[i]->businfo.any && devices[i]->bustype == DRM_BUS_PLATFORM &&
            strcmp(devices[i]->businfo.platform->fullname, "kwin-swgl") == 0) {
            free_fake_device(devices[i]);
            devices[i] = NULL;
        }
    }
    real(devices, count);
}

/* ---- open() of the fake render node ---- */
static int open_fake(const char *path)
{
    if (!path || strcmp(path, FAKE_NODE) != 0 || access(FAKE_NODE, F_OK) == 0)
        return -2;
    int fd = memfd_create(DRM_MEMFD, MFD_CLOEXEC);
    DBG("open(%s) -> memfd %d", path, fd);
    return fd;
}

int open(const char *path, int flags, ...)
{
    static int (*real)(const char *, int, ...);
    if (!real)
        real = next("open");
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    int fd = open_fake(path);
    return fd != -2 ? fd : real(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    static int (*real)(const char *, int, ...);
    if (!real)
        real = next("open64");
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    int fd = open_fake(path);
    return fd != -2 ? fd : real(path, flags, mode);
}

/* ---- libgbm: a stand-in device whose buffers are memfds ---- */
#define DEV_MAGIC 0x6b777364u
#define BO_MAGIC 0x6b777362u
struct fake_gbm_device { uint32_t magic; int fd; };
struct fake_gbm_bo { uint32_t magic; int fd; uint32_t width, height, format, stride; size_t size; void *map; };

static int have_fake_gbm;

static int is_dev(const void *d) { return d && ((const struct fake_gbm_device *)d)->magic == (uint32_t)DEV_MAGIC; }
/* a real gbm_bo starts with a pointer to its device: its first 4 bytes are never BO_MAGIC and a non-null pointer */
static int is_bo(const void *b) { return b && ((const struct fake_gbm_bo *)b)->magic == BO_MAGIC; }

#define REAL(ret, name, ...) static ret (*real_##name)(__VA_ARGS__); if (!real_##name) real_##name = next(#name)

void *gbm_create_device(int fd)
{
    REAL(void *, gbm_create_device, int);
    if (!fd_is(fd, DRM_MEMFD))
        return real_gbm_create_device(fd);
    struct fake_gbm_device *d = calloc(1, sizeof *d);
    d->magic = (uint32_t)DEV_MAGIC;
    d->fd = fd;
    have_fake_gbm = 1;
    DBG("gbm_create_device(memfd %d) -> stand-in", fd);
    return d;
}

void gbm_device_destroy(void *d)
{
    REAL(void, gbm_device_destroy, void *);
    if (is_dev(d)) { free(d); return; }
    real_gbm_device_destroy(d);
}

int gbm_device_get_fd(void *d)
{
    REAL(int, gbm_device_get_fd, void *);
    return is_dev(d) ? ((struct fake_gbm_device *)d)->fd : real_gbm_device_get_fd(d);
}

int gbm_device_is_format_supported(void *d, uint32_t format, uint32_t usage)
{
    REAL(int, gbm_device_is_format_supported, void *, uint32_t, uint32_t);
    return is_dev(d) ? 1 : real_gbm_device_is_format_supported(d, format, usage);
}

static void *new_bo(uint32_t w, uint32_t h, uint32_t format)
{
    struct fake_gbm_bo *b = calloc(1, sizeof *b);
    b->magic = BO_MAGIC;
    b->width = w;
    b->height = h;
    b->format = format;
    b->stride = w * 4;
    b->size = (size_t)b->stride * h;
    b->fd = memfd_create(BO_MEMFD, MFD_CLOEXEC);
    if (b->fd < 0 || ftruncate(b->fd, b->size) != 0) {
        if (b->fd >= 0)
            close(b->fd);
        free(b);
        errno = ENOMEM;
        return NULL;
    }
    DBG("gbm_bo_create %ux%u format %.4s -> memfd %d", w, h, (const char *)&format, b->fd);
    return b;
}

void *gbm_bo_create(void *d, uint32_t w, uint32_t h, uint32_t format, uint32_t flags)
{
    REAL(void *, gbm_bo_create, void *, uint32_t, uint32_t, uint32_t, uint32_t);
    return is_dev(d) ? new_bo(w, h, format) : real_gbm_bo_create(d, w, h, format, flags);
}

void *gbm_bo_create_with_modifiers(void *d, uint32_t w, uint32_t h, uint32_t format, const uint64_t *mods, unsigned count)
{
    REAL(void *, gbm_bo_create_with_modifiers, void *, uint32_t, uint32_t, uint32_t, const uint64_t *, unsigned);
    if (!is_dev(d))
        return real_gbm_bo_create_with_modifiers(d, w, h, format, mods, count);
    for (unsigned i = 0; i < count; i++)
        if (mods[i] == 0) /* DRM_FORMAT_MOD_LINEAR */
            return new_bo(w, h, format);
    errno = EINVAL;
    return NULL;
}

void *gbm_bo_create_with_modifiers2(void *d, uint32_t w, uint32_t h, uint32_t format, const uint64_t *mods, unsigned count,
                                    uint32_t flags)
{
    REAL(void *, gbm_bo_create_with_modifiers2, void *, uint32_t, uint32_t, uint32_t, const uint64_t *, unsigned, uint32_t);
    if (!is_dev(d))
        return real_gbm_bo_create_with_modifiers2(d, w, h, format, mods, count, flags);
    return gbm_bo_create_with_modifiers(d, w, h, format, mods, count);
}

void gbm_bo_destroy(void *bo)
{
    REAL(void, gbm_bo_destroy, void *);
    if (!is_bo(bo)) { real_gbm_bo_destroy(bo); return; }
    struct fake_gbm_bo *b = bo;
    if (b->map)
        munmap(b->map, b->size);
    close(b->fd);
    b->magic = 0;
    free(b);
}

#define BO_GETTER(type, name, expr)                                  \
    type name(void *bo)                                              \
    {                                                                \
        REAL(type, name, void *);                                    \
        if (!is_bo(bo))                                              \
            return real_##name(bo);                                  \
        struct fake_gbm_bo *b = bo;                                  \
        (void)b;                                                     \
        return (expr);                                               \
    }
BO_GETTER(uint32_t, gbm_bo_get_width, b->width)
BO_GETTER(uint32_t, gbm_bo_get_height, b->height)
BO_GETTER(uint32_t, gbm_bo_get_format, b->format)
BO_GETTER(uint32_t, gbm_bo_get_stride, b->stride)
BO_GETTER(uint32_t, gbm_bo_get_bpp, 32)
BO_GETTER(uint64_t, gbm_bo_get_modifier, 0)
BO_GETTER(int, gbm_bo_get_plane_count, 1)
BO_GETTER(int, gbm_bo_get_fd, fcntl(b->fd, F_DUPFD_CLOEXEC, 0))

#define BO_PLANE_GETTER(type, name, expr)                            \
    type name(void *bo, int plane)                                   \
    {                                                                \
        REAL(type, name, void *, int);                               \
        if (!is_bo(bo))                                              \
            return real_##name(bo, plane);                           \
        struct fake_gbm_bo *b = bo;                                  \
        (void)b;                                                     \
        return (expr);                                               \
    }
BO_PLANE_GETTER(uint32_t, gbm_bo_get_stride_for_plane, plane == 0 ? b->stride : 0)
BO_PLANE_GETTER(uint32_t, gbm_bo_get_offset, 0)
BO_PLANE_GETTER(int, gbm_bo_get_fd_for_plane, plane == 0 ? fcntl(b->fd, F_DUPFD_CLOEXEC, 0) : -1)

void *gbm_bo_get_device(void *bo)
{
    REAL(void *, gbm_bo_get_device, void *);
    return is_bo(bo) ? NULL : real_gbm_bo_get_device(bo);
}

void *gbm_bo_map(void *bo, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t flags, uint32_t *stride, void **data)
{
    REAL(void *, gbm_bo_map, void *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t *, void **);
    if (!is_bo(bo))
        return real_gbm_bo_map(bo, x, y, w, h, flags, stride, data);
    struct fake_gbm_bo *b = bo;
    if (!b->map) {
        b->map = mmap(NULL, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, b->fd, 0);
        if (b->map == MAP_FAILED) {
            b->map = NULL;
            return NULL;
        }
    }
    *stride = b->stride;
    *data = b;
    return (char *)b->map + (size_t)y * b->stride + x * 4;
}

void gbm_bo_unmap(void *bo, void *data)
{
    REAL(void, gbm_bo_unmap, void *, void *);
    if (!is_bo(bo))
        real_gbm_bo_unmap(bo, data);
}

/* ---- EGL / GL, through libEGL's own entry points ---- */
typedef void *EGLDisplay_;
typedef void *EGLContext_;
typedef void *EGLImage_;
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#define EGL_GL_TEXTURE_2D_KHR 0x30B1
#define EGL_GL_TEXTURE_LEVEL_KHR 0x30BC
#define EGL_NONE 0x3038
#define GL_TEXTURE_2D 0x0DE1
#define GL_TEXTURE_BINDING_2D 0x8069
#define GL_TEXTURE_MIN_FILTER 0x2801
#define GL_TEXTURE_MAG_FILTER 0x2800
#define GL_LINEAR 0x2601
#define GL_RGBA8 0x8058

static void *egl_lib(void)
{
    static void *h;
    if (!h)
        h = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    return h;
}

static void *egl_proc(const char *name)
{
    static void *(*get_proc)(const char *);
    if (!get_proc)
        get_proc = dlsym(egl_lib(), "eglGetProcAddress");
    void *p = dlsym(egl_lib(), name);
    return p ? p : get_proc(name);
}

static EGLDisplay_ surfaceless_display(void)
{
    static EGLDisplay_ dpy;
    if (!dpy) {
        EGLDisplay_ (*get_platform_display)(unsigned, void *, const intptr_t *) = egl_proc("eglGetPlatformDisplay");
        dpy = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, NULL, NULL);
        DBG("surfaceless EGL display %p", dpy);
    }
    return dpy;
}

/* static std::unique_ptr<EglDisplay> KWin::EglDisplay::create(::EGLDisplay display, bool owning):
 * the unique_ptr is returned through a hidden pointer, the first argument */
void *_ZN4KWin10EglDisplay6createEPvb(void *ret, void *display, int owning)
{
    static void *(*real)(void *, void *, int);
    if (!real)
        real = next("_ZN4KWin10EglDisplay6createEPvb");
    if (have_fake_gbm && display != surfaceless_display()) {
        DBG("EglDisplay::create(%p): the surfaceless display instead", display);
        display = surfaceless_display();
    }
    return real(ret, display, owning);
}

/* EGLImageKHR KWin::EglDisplay::importDmaBufAsImage(const DmaBufAttributes &) const */
struct dmabuf_attributes {
    int planeCount, width, height;
    uint32_t format;
    uint64_t modifier;
    int fd[4];
    uint32_t offset[4], pitch[4];
};

void *_ZNK4KWin10EglDisplay19importDmaBufAsImageERKNS_16DmaBufAttributesE(const void *self, const struct dmabuf_attributes *a)
{
    static void *(*real)(const void *, const struct dmabuf_attributes *);
    if (!real)
        real = next("_ZNK4KWin10EglDisplay19importDmaBufAsImageERKNS_16DmaBufAttributesE");
    if (!have_fake_gbm || a->planeCount != 1 || !fd_is(a->fd[0], BO_MEMFD))
        return real(self, a);

    static EGLDisplay_ (*get_current_display)(void);
    static EGLContext_ (*get_current_context)(void);
    static EGLImage_ (*create_image)(EGLDisplay_, EGLContext_, unsigned, void *, const int *);
    static void (*gen_textures)(int, unsigned *), (*delete_textures)(int, const unsigned *);
    static void (*bind_texture)(unsigned, unsigned), (*tex_parameteri)(unsigned, unsigned, int);
    static void (*tex_storage_2d)(unsigned, int, unsigned, int, int), (*get_integerv)(unsigned, int *);
    if (!create_image) {
        get_current_display = egl_proc("eglGetCurrentDisplay");
        get_current_context = egl_proc("eglGetCurrentContext");
        create_image = egl_proc("eglCreateImageKHR");
        gen_textures = egl_proc("glGenTextures");
        delete_textures = egl_proc("glDeleteTextures");
        bind_texture = egl_proc("glBindTexture");
        tex_parameteri = egl_proc("glTexParameteri");
        tex_storage_2d = egl_proc("glTexStorage2D");
        get_integerv = egl_proc("glGetIntegerv");
    }
    EGLContext_ ctx = get_current_context();
    if (!ctx)
        return NULL;
    int old = 0;
    unsigned tex = 0;
    get_integerv(GL_TEXTURE_BINDING_2D, &old);
    gen_textures(1, &tex);
    bind_texture(GL_TEXTURE_2D, tex);
    tex_parameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    tex_parameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    tex_storage_2d(GL_TEXTURE_2D, 1, GL_RGBA8, a->width, a->height);
    bind_texture(GL_TEXTURE_2D, (unsigned)old);
    const int attribs[] = {EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_NONE};
    EGLImage_ image = create_image(get_current_display(), ctx, EGL_GL_TEXTURE_2D_KHR, (void *)(uintptr_t)tex, attribs);
    delete_textures(1, &tex); /* the image keeps the storage */
    DBG("importDmaBufAsImage %dx%d (memfd %d) -> texture image %p", a->width, a->height, a->fd[0], image);
    return image;
}
