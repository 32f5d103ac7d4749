// The tests' compositor's side of ext-image-copy-capture, where the build
// has the protocol.
#pragma once

#include <wayland-server-core.h>

#include <memory>

#include "wayland/fake_compositor.h"

namespace wayland_test {

// Offers ext_output_image_capture_source_manager_v1 and
// ext_image_copy_capture_manager_v1 on `display`, every session going as
// `script` says. Goes after the display, which may still name what it made.
class ImageCopyServer {
public:
    struct State;
    ImageCopyServer(wl_display* display, const FakeImageCopy& script);
    ~ImageCopyServer();
    ImageCopyServer(const ImageCopyServer&) = delete;
    ImageCopyServer& operator=(const ImageCopyServer&) = delete;

private:
    std::unique_ptr<State> state_;
};

}  // namespace wayland_test
