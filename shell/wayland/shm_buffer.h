// A wl_shm buffer in memory of the program's own (a memfd, never a file):
// the compositor reads it, the program draws on it as a board::Raster.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>

#include "board/raster.h"
#include "shell/wayland/owned_proxy.h"

namespace wayland {

class ShmBuffer {
public:
    // A buffer of `stride` bytes a row in `format`; null when the memory or
    // the buffer cannot be had.
    static std::unique_ptr<ShmBuffer> Create(wl_shm* shm, std::int32_t width, std::int32_t height, std::int32_t stride,
                                             std::uint32_t format);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    wl_buffer* Handle() const { return buffer_.get(); }
    // Destroys the wl_buffer and keeps the memory, as the program's own.
    void DestroyHandle() { buffer_.reset(); }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::int32_t Stride() const { return stride_; }  // bytes
    const std::uint8_t* Bytes() const { return static_cast<const std::uint8_t*>(memory_); }
    // The pixels as a raster; only for the 32-bit formats whose words are 0x??RRGGBB.
    board::Raster& Pixels() { return pixels_; }

    // Between an attach and the compositor's release the buffer is the
    // compositor's to read: nothing may draw on it.
    bool Busy() const { return busy_; }
    void SetBusy() { busy_ = true; }

    // The mark of the paint history this buffer shows; 0: nothing yet.
    std::uint64_t Shows = 0;

private:
    static const wl_buffer_listener Listener;

    ShmBuffer() = default;

    void* memory_ = nullptr;
    std::size_t size_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t stride_ = 0;
    board::Raster pixels_;
    bool busy_ = false;
    OwnedProxy<wl_buffer> buffer_;  // goes before the memory it shows
};

}  // namespace wayland
