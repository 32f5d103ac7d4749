#include "shell/wayland/shm_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace wayland {

const wl_buffer_listener ShmBuffer::Listener = {
    .release = [](void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy_ = false; },
};

std::unique_ptr<ShmBuffer> ShmBuffer::Create(wl_shm* shm, std::int32_t width, std::int32_t height, std::int32_t stride,
                                             std::uint32_t format) {
    if (shm == nullptr || width <= 0 || height <= 0 || stride < width * 4) return nullptr;
    const std::size_t size = std::size_t(stride) * std::size_t(height);
    if (size > std::size_t(INT32_MAX)) return nullptr;
    const int fd = memfd_create("jumbrel-buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return nullptr;
    void* memory = MAP_FAILED;
    // The pages are all drawn on at once: fault them in at once too.
    if (ftruncate(fd, off_t(size)) == 0)
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    // The compositor may map it but never make it shorter under us.
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(size));
    close(fd);
    std::unique_ptr<ShmBuffer> buffer(new ShmBuffer());
    buffer->memory_ = memory;
    buffer->size_ = size;
    buffer->width_ = width;
    buffer->height_ = height;
    buffer->stride_ = stride;
    buffer->buffer_.reset(wl_shm_pool_create_buffer(pool, 0, width, height, stride, format));
    wl_shm_pool_destroy(pool);
    wl_buffer_add_listener(buffer->buffer_.get(), &Listener, buffer.get());
    buffer->pixels_ = board::Raster::Wrap(width, height, static_cast<board::Pixel*>(memory), stride / 4, nullptr);
    return buffer;
}

ShmBuffer::~ShmBuffer() {
    buffer_.reset();
    if (memory_ != nullptr) munmap(memory_, size_);
}

}  // namespace wayland
