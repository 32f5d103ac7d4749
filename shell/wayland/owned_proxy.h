// A protocol object that destroys itself: a unique_ptr whose deleter sends
// the object's destroy (or release) request. Members of this type, declared
// in the order the objects are created, are torn down in the reverse order
// by the destructor the compiler writes.
#pragma once

#include <wayland-client.h>

#include <memory>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
#ifdef JUMBREL_IMAGE_COPY_CAPTURE
#include "ext-image-capture-source-v1-client-protocol.h"
#include "ext-image-copy-capture-v1-client-protocol.h"
#endif

namespace wayland {

// The request that ends each kind of object the backend keeps.
inline void DestroyProxy(wl_buffer* proxy) { wl_buffer_destroy(proxy); }
inline void DestroyProxy(wl_callback* proxy) { wl_callback_destroy(proxy); }
inline void DestroyProxy(wl_compositor* proxy) { wl_compositor_destroy(proxy); }
inline void DestroyProxy(wl_display* proxy) { wl_display_disconnect(proxy); }
inline void DestroyProxy(wl_keyboard* proxy) { wl_keyboard_release(proxy); }
inline void DestroyProxy(wl_pointer* proxy) { wl_pointer_release(proxy); }
inline void DestroyProxy(wl_registry* proxy) { wl_registry_destroy(proxy); }
inline void DestroyProxy(wl_shm* proxy) { wl_shm_destroy(proxy); }
inline void DestroyProxy(wl_shm_pool* proxy) { wl_shm_pool_destroy(proxy); }
inline void DestroyProxy(wl_surface* proxy) { wl_surface_destroy(proxy); }
inline void DestroyProxy(wp_fractional_scale_manager_v1* proxy) { wp_fractional_scale_manager_v1_destroy(proxy); }
inline void DestroyProxy(wp_fractional_scale_v1* proxy) { wp_fractional_scale_v1_destroy(proxy); }
inline void DestroyProxy(wp_viewport* proxy) { wp_viewport_destroy(proxy); }
inline void DestroyProxy(wp_viewporter* proxy) { wp_viewporter_destroy(proxy); }
inline void DestroyProxy(xdg_surface* proxy) { xdg_surface_destroy(proxy); }
inline void DestroyProxy(xdg_toplevel* proxy) { xdg_toplevel_destroy(proxy); }
inline void DestroyProxy(xdg_wm_base* proxy) { xdg_wm_base_destroy(proxy); }
inline void DestroyProxy(zwlr_screencopy_manager_v1* proxy) { zwlr_screencopy_manager_v1_destroy(proxy); }
inline void DestroyProxy(zwlr_screencopy_frame_v1* proxy) { zwlr_screencopy_frame_v1_destroy(proxy); }
inline void DestroyProxy(zxdg_output_manager_v1* proxy) { zxdg_output_manager_v1_destroy(proxy); }
inline void DestroyProxy(zxdg_output_v1* proxy) { zxdg_output_v1_destroy(proxy); }
#ifdef JUMBREL_IMAGE_COPY_CAPTURE
inline void DestroyProxy(ext_image_capture_source_v1* proxy) { ext_image_capture_source_v1_destroy(proxy); }
inline void DestroyProxy(ext_image_copy_capture_frame_v1* proxy) { ext_image_copy_capture_frame_v1_destroy(proxy); }
inline void DestroyProxy(ext_image_copy_capture_manager_v1* proxy) { ext_image_copy_capture_manager_v1_destroy(proxy); }
inline void DestroyProxy(ext_image_copy_capture_session_v1* proxy) { ext_image_copy_capture_session_v1_destroy(proxy); }
inline void DestroyProxy(ext_output_image_capture_source_manager_v1* proxy) {
    ext_output_image_capture_source_manager_v1_destroy(proxy);
}
#endif
// Released where the version it was bound at can, else destroyed.
inline void DestroyProxy(wl_output* proxy) {
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(proxy)) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(proxy);
    else wl_output_destroy(proxy);
}
inline void DestroyProxy(wl_seat* proxy) {
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(proxy)) >= WL_SEAT_RELEASE_SINCE_VERSION)
        wl_seat_release(proxy);
    else wl_seat_destroy(proxy);
}
// A queue of the program's own: no protocol object, it ends on the
// client's side only.
inline void DestroyProxy(wl_event_queue* queue) { wl_event_queue_destroy(queue); }

struct ProxyDeleter {
    template <class T>
    void operator()(T* proxy) const {
        DestroyProxy(proxy);
    }
};

template <class T>
using OwnedProxy = std::unique_ptr<T, ProxyDeleter>;

// A proxy wrapper (wl_proxy_create_wrapper), of the same type as the object
// it wraps but ended on the client's side only.
struct WrapperDeleter {
    template <class T>
    void operator()(T* wrapper) const {
        wl_proxy_wrapper_destroy(wrapper);
    }
};

template <class T>
using OwnedWrapper = std::unique_ptr<T, WrapperDeleter>;

// A wrapper of `proxy` that sends its requests, and so gets the events of
// the objects they make, on `queue`.
template <class T>
OwnedWrapper<T> WrapOnQueue(T* proxy, wl_event_queue* queue) {
    OwnedWrapper<T> wrapper(static_cast<T*>(wl_proxy_create_wrapper(proxy)));
    if (wrapper) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper.get()), queue);
    return wrapper;
}

// Sends the requests queued when it goes, unless the connection failed:
// declared before the objects whose destroy requests are to leave at once.
class FlushWhenDone {
public:
    explicit FlushWhenDone(wl_display* display) : display_(display) {}
    ~FlushWhenDone() {
        if (wl_display_get_error(display_) == 0) wl_display_flush(display_);
    }
    FlushWhenDone(const FlushWhenDone&) = delete;
    FlushWhenDone& operator=(const FlushWhenDone&) = delete;

private:
    wl_display* display_;
};

}  // namespace wayland
