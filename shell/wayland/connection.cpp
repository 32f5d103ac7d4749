/*
 * Connects to the Wayland compositor, binds the globals the program uses and keeps a list of
 * outputs that follows what the compositor announces and removes. The constructor drives it: two
 * bounded round trips run the registry and output listeners, which fill the globals and the output
 * records through the pointers handed to them as listener data. After that the same listeners run
 * whenever events are dispatched, and they tell the owner through SeatChanged and OutputsChanged
 * when those are set. Waiting with a deadline or a close signal goes through DispatchUntil, and a
 * failed connection is thrown as shell::EDisplayLost with the text LostMessage builds.
 * ConnectQuietly comes before a Connection exists, and MissingGlobal judges the globals once they
 * are bound.
 */
#include "shell/wayland/connection.h"

#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "shell/errors.h"
#include "shell/stderr_line.h"

namespace wayland {

namespace {

// damage_buffer came with version 4 of wl_compositor, set_buffer_scale with
// 3: both windows damage their buffers, so 4 is the least that will do.
constexpr std::uint32_t WantedCompositorVersion = 4;
constexpr std::uint32_t NeededCompositorVersion = WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
// Version 4 of wl_output adds the name and description events, whose entries in OutputListener are
// null. libwayland aborts on an event with a null handler, so raising this number needs handlers
// there first.
constexpr std::uint32_t WantedOutputVersion = 3;
constexpr std::uint32_t WantedScreencopyVersion = 3;
constexpr std::uint32_t WantedSeatVersion = 5;
constexpr std::uint32_t WantedXdgOutputManagerVersion = 3;

// A compositor takes a client that leaves pings unanswered for hung, so the pong goes out from
// whichever dispatch delivers the ping.
const xdg_wm_base_listener WmBaseListener = {
    .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

void OnOutputGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t heightMm,
                      std::int32_t, const char*, const char*, std::int32_t transform) {
    auto* output = static_cast<Output*>(data);
    output->X = x;
    output->Y = y;
    output->HeightMm = heightMm;
    output->Transform = transform;
}

// An output may list several modes; those without the current flag are skipped, so that a mode
// merely supported doesn't overwrite the size in use.
void OnOutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* output = static_cast<Output*>(data);
    output->ModeWidth = width;
    output->ModeHeight = height;
}

// OutputsChanged can be assigned only once the constructor has returned, so it is still empty
// while the first round trips bring the outputs' state; calling it unchecked would throw
// std::bad_function_call.
void TellOutputsChanged(const Output& output) {
    if (output.Owner->OutputsChanged) output.Owner->OutputsChanged();
}

// The compositor sends done after a batch of geometry, mode and scale events. Reporting here
// rather than in each handler keeps listeners from seeing a new mode beside an old transform.
void OnOutputDone(void* data, wl_output*) { TellOutputsChanged(*static_cast<Output*>(data)); }

const wl_output_listener OutputListener = {
    .geometry = &OnOutputGeometry,
    .mode = &OnOutputMode,
    .done = &OnOutputDone,
    .scale = [](void* data, wl_output*,
                std::int32_t factor) { static_cast<Output*>(data)->Scale = std::max(1, factor); },
    // Later versions only.
    .name = nullptr,
    .description = nullptr,
};

void OnLogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    auto* output = static_cast<Output*>(data);
    // The flag is needed because (0, 0) is a valid logical position and can't stand for "not
    // told"; LayoutX and LayoutY choose by it.
    output->HasLogicalPosition = true;
    output->LogicalX = x;
    output->LogicalY = y;
}

void OnLogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    auto* output = static_cast<Output*>(data);
    output->LogicalWidth = width;
    output->LogicalHeight = height;
}

// Before version 3 the logical size ends with this done; from it on, with wl_output's.
void OnLogicalDone(void* data, zxdg_output_v1*) { TellOutputsChanged(*static_cast<Output*>(data)); }

const zxdg_output_v1_listener LogicalListener = {
    .logical_position = &OnLogicalPosition,
    .logical_size = &OnLogicalSize,
    .done = &OnLogicalDone,
    .name = [](void*, zxdg_output_v1*, const char*) {},
    .description = [](void*, zxdg_output_v1*, const char*) {},
};

// Binding above the offered version is a protocol error that ends the connection, hence the
// smaller of the two: with 4 wanted, an offer of 6 binds 4 and an offer of 3 binds 3.
template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

}  // namespace

// Goes through the needed globals in order and words the first failure. A wl_compositor bound at 3
// gives "the compositor offers wl_compositor version 3, not version 4 or later"; with all three in
// place the result is empty.
std::string MissingGlobal(const Globals& globals) {
    struct Needed {
        const char* Interface;
        std::uint32_t Bound;
        std::uint32_t Least;
    };
    const Needed needed[] = {
        {wl_compositor_interface.name, globals.CompositorVersion, NeededCompositorVersion},
        // Both are bound at version 1, whatever the compositor offers.
        {wl_shm_interface.name, globals.Shm != nullptr ? 1u : 0u, 1},
        {xdg_wm_base_interface.name, globals.WmBase != nullptr ? 1u : 0u, 1},
    };
    for (const Needed& n : needed) {
        const std::string name = n.Interface;
        // Tested before the version comparison, since 0 is also below the least version and would
        // otherwise be worded as an offer of version 0.
        if (n.Bound == 0) return "the compositor offers no " + name;
        if (n.Bound < n.Least)
            return "the compositor offers " + name + " version " + std::to_string(n.Bound) + ", not version " +
                   std::to_string(n.Least) + " or later";
    }
    return {};
}

std::string DisplayName() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && *name != '\0' ? name : "wayland-0";
}

wl_display* ConnectQuietly() {
    // Without a runtime directory the library would complain on stderr
    // about it, although the program then goes on to X11 quietly.
    const char* socket = std::getenv("WAYLAND_SOCKET");
    // The default socket and a relative WAYLAND_DISPLAY are looked up in this directory. An
    // absolute path does without it, and so does WAYLAND_SOCKET, which carries an already open
    // descriptor; only when none of the three helps is the attempt skipped.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string name = DisplayName();
    const bool absolute = !name.empty() && name.front() == '/';
    if ((socket == nullptr || *socket == '\0') && (runtime == nullptr || *runtime == '\0') && !absolute) return nullptr;
    return wl_display_connect(nullptr);
}

const wl_registry_listener Connection::RegistryListener = {
    .global = &Connection::OnGlobal,
    .global_remove = &Connection::OnGlobalRemove,
};

const wl_seat_listener Connection::SeatListener = {
    .capabilities = &Connection::OnSeatCapabilities,
    .name = [](void*, wl_seat*, const char*) {},
};

Connection::Connection(wl_display* display, std::string name, const ConnectWait& wait)
    : display_(display), name_(std::move(name)) {
    registry_.reset(wl_display_get_registry(display_.get()));
    wl_registry_add_listener(registry_.get(), &RegistryListener, this);
    // The globals, then what the outputs say about themselves.
    for (int round = 0; round < 2; ++round) {
        // Declared before the sync callback, so that the callback holding its address is destroyed
        // first, also when the wait throws.
        bool answered = false;
        const OwnedProxy<wl_callback> sync(wl_display_sync(display_.get()));
        static const wl_callback_listener SyncListener = {
            .done = [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; },
        };
        wl_callback_add_listener(sync.get(), &SyncListener, &answered);
        switch (DispatchUntil(nullptr, wait.Deadline, wait.CloseSignals, [&answered] { return answered; })) {
            case linux_desktop::Waited::Ready: break;
            // The globals may be only partly bound at this point, so CloseRequested has to be
            // asked before anything is concluded from a missing one.
            case linux_desktop::Waited::Close: closeRequested_ = true; return;
            default: throw shell::EDisplayLost("display \"" + name_ + "\" did not answer");
        }
    }
}

void Connection::OnSeatCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    auto* self = static_cast<Connection*>(data);
    self->globals_.SeatCapabilities = capabilities;
    if (self->SeatChanged) self->SeatChanged();
}

// Runs for the first announcements and for globals that appear later, such as an output plugged
// in. For the single globals the null test keeps the first one announced and ignores duplicates;
// outputs are collected instead, each in its own record.
void Connection::OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                          std::uint32_t version) {
    auto* self = static_cast<Connection*>(data);
    Globals& g = self->globals_;
    const std::string_view which(interface);
    if (which == wl_compositor_interface.name && g.Compositor == nullptr) {
        g.Compositor.reset(
            Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, WantedCompositorVersion));
        g.CompositorVersion = std::min(version, WantedCompositorVersion);
    } else if (which == wl_shm_interface.name && g.Shm == nullptr) {
        g.Shm.reset(Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1));
    } else if (which == xdg_wm_base_interface.name && g.WmBase == nullptr) {
        g.WmBase.reset(Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1));
        xdg_wm_base_add_listener(g.WmBase.get(), &WmBaseListener, nullptr);
    } else if (which == wl_seat_interface.name && g.Seat == nullptr) {
        g.Seat.reset(Bind<wl_seat>(registry, name, &wl_seat_interface, version, WantedSeatVersion));
        wl_seat_add_listener(g.Seat.get(), &SeatListener, self);
    } else if (which == wl_output_interface.name) {
        // The listeners keep this record's raw address, so it lives on the heap: growth of
        // outputs_ moves the pointers and leaves the records where they are.
        auto output = std::make_unique<Output>();
        output->RegistryName = name;
        output->Owner = self;
        output->Handle.reset(Bind<wl_output>(registry, name, &wl_output_interface, version, WantedOutputVersion));
        wl_output_add_listener(output->Handle.get(), &OutputListener, output.get());
        self->DescribeLogically(*output);
        self->outputs_.push_back(std::move(output));
    } else if (which == zxdg_output_manager_v1_interface.name && g.XdgOutputManager == nullptr) {
        g.XdgOutputManager.reset(Bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface,
                                                              version, WantedXdgOutputManagerVersion));
        // Globals arrive in no fixed order. Outputs announced before the manager are described
        // here, later ones as they are bound.
        for (const auto& output : self->outputs_) self->DescribeLogically(*output);
    } else if (which == zwlr_screencopy_manager_v1_interface.name && g.ScreencopyManager == nullptr) {
        g.ScreencopyManager.reset(Bind<zwlr_screencopy_manager_v1>(
            registry, name, &zwlr_screencopy_manager_v1_interface, version, WantedScreencopyVersion));
        g.ScreencopyVersion = std::min(version, WantedScreencopyVersion);
#ifdef JUMBREL_IMAGE_COPY_CAPTURE
    } else if (which == ext_image_copy_capture_manager_v1_interface.name && g.ImageCopyManager == nullptr) {
        g.ImageCopyManager.reset(Bind<ext_image_copy_capture_manager_v1>(
            registry, name, &ext_image_copy_capture_manager_v1_interface, version, 1));
    } else if (which == ext_output_image_capture_source_manager_v1_interface.name && g.OutputSourceManager == nullptr) {
        g.OutputSourceManager.reset(Bind<ext_output_image_capture_source_manager_v1>(
            registry, name, &ext_output_image_capture_source_manager_v1_interface, version, 1));
#endif
    } else if (which == wp_viewporter_interface.name && g.Viewporter == nullptr) {
        g.Viewporter.reset(Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1));
    } else if (which == wp_fractional_scale_manager_v1_interface.name && g.FractionalScaleManager == nullptr) {
        g.FractionalScaleManager.reset(Bind<wp_fractional_scale_manager_v1>(
            registry, name, &wp_fractional_scale_manager_v1_interface, version, 1));
    }
}

// Does nothing while the manager is absent or when the output already has its description, so both
// call sites in OnGlobal may call it freely without creating a second object.
void Connection::DescribeLogically(Output& output) const {
    if (globals_.XdgOutputManager == nullptr || output.Logical != nullptr) return;
    output.Logical.reset(zxdg_output_manager_v1_get_xdg_output(globals_.XdgOutputManager.get(), output.Handle.get()));
    zxdg_output_v1_add_listener(output.Logical.get(), &LogicalListener, &output);
}

void Connection::OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<Connection*>(data);
    // An output unplugged or switched off: it is no screen any more. Its
    // proxies are released; an event that still names it names nothing.
    const auto gone = std::find_if(self->outputs_.begin(), self->outputs_.end(),
                                   [name](const auto& output) { return output->RegistryName == name; });
    // The number may belong to a global other than an output; such removals change nothing here.
    if (gone == self->outputs_.end()) return;
    self->outputs_.erase(gone);
    if (self->OutputsChanged) self->OutputsChanged();
}

// Outputs stay in order of announcement, so when the first is removed the next one becomes
// primary. The pointer is borrowed and dangles once OnGlobalRemove erases that output; don't keep
// it across a dispatch.
const Output* Connection::PrimaryOutput() const { return outputs_.empty() ? nullptr : outputs_.front().get(); }

const Output* Connection::OutputOf(const wl_output* handle) const {
    for (const auto& output : outputs_)
        if (handle != nullptr && output->Handle.get() == handle) return output.get();
    return nullptr;
}

std::vector<const Output*> Connection::Outputs() const {
    std::vector<const Output*> outputs;
    for (const auto& output : outputs_) outputs.push_back(output.get());
    return outputs;
}

std::string Connection::LostMessage() const {
    const int error = wl_display_get_error(display_.get());
    // The library could not take a descriptor for a request (it dups every
    // one it sends): the program's own limit, with the display fine.
    if (error == EMFILE) {
        std::string message = "the program ran out of file descriptors";
        if (rlimit limit{}; getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            message += " (it may have " + std::to_string(limit.rlim_cur) + " open: ulimit -n)";
        return message;
    }
    if (error == ENFILE) return "the system ran out of file descriptors";
    std::string message = "lost the connection to display \"" + name_ + "\"";
    // With EPIPE the line ends in ": Broken pipe"; with no error recorded it stops after the
    // display's name.
    if (error != 0 && error != EPROTO) message += ": " + shell::ErrnoText(error);
    else if (error == EPROTO) message += ": protocol error";
    return message;
}

// libwayland keeps a fatal display error for the life of the connection, so a failure in an
// earlier call is still found here.
void Connection::Check() const {
    if (wl_display_get_error(display_.get()) != 0) throw shell::EDisplayLost(LostMessage());
}

linux_desktop::Waited Connection::DispatchUntil(wl_event_queue* queue, linux_desktop::Deadline deadline,
                                                linux_desktop::CloseSignals* close,
                                                const std::function<bool()>& done) const {
    wl_display* display = display_.get();
    // A successful prepare must be followed by a read or a cancel, or other readers of the display
    // could wait forever. `reading` says that such a prepare is still open.
    const auto lost = [this, display](bool reading) {
        if (reading) wl_display_cancel_read(display);
        throw shell::EDisplayLost(LostMessage());
    };
    const auto prepare = [display, queue] {
        return queue != nullptr ? wl_display_prepare_read_queue(display, queue) : wl_display_prepare_read(display);
    };
    const auto dispatch = [display, queue] {
        return queue != nullptr ? wl_display_dispatch_queue_pending(display, queue)
                                : wl_display_dispatch_pending(display);
    };
    while (!done()) {
        // Preparing fails while the queue holds undispatched events. They are dispatched first and
        // `done` is asked again, since one of them may be the awaited answer and sleeping would
        // miss it.
        if (prepare() != 0) {
            if (dispatch() < 0) lost(false);
            continue;
        }
        short events = POLLIN;
        // Queued requests must leave before the wait, or the compositor has nothing to answer.
        // EAGAIN means the socket is full: the poll then also wakes on writability, and the next
        // turn flushes the rest.
        if (wl_display_flush(display) < 0) {
            if (errno != EAGAIN) lost(true);
            events |= POLLOUT;
        }
        // A compositor that keeps talking of other things has not answered.
        if (std::chrono::steady_clock::now() >= deadline) {
            wl_display_cancel_read(display);
            return linux_desktop::Waited::Deadline;
        }
        pollfd fd{wl_display_get_fd(display), events, 0};
        const linux_desktop::Waited waited = linux_desktop::WaitFor({&fd, 1}, deadline, close);
        if (waited == linux_desktop::Waited::Failed) lost(true);
        if (waited != linux_desktop::Waited::Ready) {
            wl_display_cancel_read(display);
            return waited;
        }
        // An error or hangup is read as well, so that the library records the failure for
        // LostMessage. The read closes the prepare even when it fails, hence lost(false). A wake
        // for writability alone has nothing to read and cancels.
        if ((fd.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            if (wl_display_read_events(display) < 0) lost(false);
        } else {
            wl_display_cancel_read(display);
        }
        if (dispatch() < 0) lost(false);
    }
    return linux_desktop::Waited::Ready;
}

// Waits with neither a deadline nor close signals, so a compositor that stays silent blocks the
// caller; DispatchUntil is the bounded way.
void Connection::Roundtrip() const {
    if (wl_display_roundtrip(display_.get()) < 0) throw shell::EDisplayLost(LostMessage());
}

}  // namespace wayland
