/*
 * Makes a block of anonymous shared memory and presents it twice: to the compositor as a wl_buffer
 * and to the program as a raster over the same bytes. Create reports the step that failed through
 * ShmFailure, and whatever was already acquired is released by its owner on the way out.
 */
#include "shell/wayland/shm_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "shell/linux/unique_fd.h"
#include "shell/stderr_line.h"

namespace wayland {

// Error 0 stands for the one refusal that has no errno, the size limit in Create.
std::string ShmFailure::Text() const {
    if (Error == 0) return "larger than a wl_shm pool can be";
    return std::string(Call) + ": " + shell::ErrnoText(Error);
}

const wl_buffer_listener ShmBuffer::Listener = {
    .release = [](void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy_ = false; },
};

std::unique_ptr<ShmBuffer> ShmBuffer::Create(wl_shm* shm, std::int32_t width, std::int32_t height, std::int32_t stride,
                                             std::uint32_t format, ShmFailure* failure) {
    ShmFailure ignored;
    ShmFailure& why = failure != nullptr ? *failure : ignored;
    why = {};
    if (shm == nullptr || width <= 0 || height <= 0 || stride < width * 4) {
        why = {"the buffer's size", EINVAL};
        return nullptr;
    }
    const std::size_t size = std::size_t(stride) * std::size_t(height);
    // `why` stays empty here, which Text reads as too large. Pool sizes are signed 32-bit: 131072
    // bytes a row times 16384 rows is 2147483648, one too many.
    if (size > std::size_t(INT32_MAX)) return nullptr;
    std::unique_ptr<ShmBuffer> buffer(new ShmBuffer());
    const linux_desktop::UniqueFd fd(memfd_create("jumbrel-buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd) {
        why = {"memfd_create", errno};
        return nullptr;
    }
    // A new memfd is empty, and touching a mapped page beyond its end raises SIGBUS, so it gets
    // its length before the mapping.
    if (ftruncate(fd.Get(), off_t(size)) != 0) {
        why = {"ftruncate", errno};
        return nullptr;
    }
    // The pages are all drawn on at once: fault them in at once too.
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd.Get(), 0);
    if (memory == MAP_FAILED) {
        why = {"mmap", errno};
        return nullptr;
    }
    // Set right after the mapping, so that the destructor unmaps it from here on. The mapping
    // outlasts the descriptor, which closes on return.
    buffer->memory_ = memory;
    buffer->size_ = size;
    // The compositor may map it but never make it shorter under us.
    fcntl(fd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
    buffer->width_ = width;
    buffer->height_ = height;
    buffer->stride_ = stride;
    // The pool only makes the buffer: the buffer keeps the memory shared.
    const OwnedProxy<wl_shm_pool> pool(wl_shm_create_pool(shm, fd.Get(), std::int32_t(size)));
    buffer->buffer_.reset(wl_shm_pool_create_buffer(pool.get(), 0, width, height, stride, format));
    wl_buffer_add_listener(buffer->buffer_.get(), &Listener, buffer.get());
    // The raster counts its row step in pixels, hence stride / 4: 7680 bytes are 1920 pixels.
    buffer->pixels_ = board::Raster::Wrap(width, height, static_cast<board::Pixel*>(memory), stride / 4, nullptr);
    return buffer;
}

ShmBuffer::~ShmBuffer() {
    // Done by hand because members are destroyed only after this body, when the memory would
    // already be unmapped.
    buffer_.reset();
    if (memory_ != nullptr) munmap(memory_, size_);
}

}  // namespace wayland
