// The calls of libsystemd's D-Bus client that the screenshot portal's
// capture makes, looked up when a capture first needs them: a start that
// never asks the portal (every start on X11 and on a compositor with a
// capture protocol) loads neither libsystemd nor the libraries it pulls in.
#pragma once

#include <systemd/sd-bus.h>

#include <string>

// Every call, once: CALL(name) for each.
#define JUMBREL_SD_BUS_CALLS(CALL)       \
    CALL(sd_bus_open_user)               \
    CALL(sd_bus_close_unref)             \
    CALL(sd_bus_is_ready)                \
    CALL(sd_bus_get_unique_name)         \
    CALL(sd_bus_get_fd)                  \
    CALL(sd_bus_get_events)              \
    CALL(sd_bus_get_timeout)             \
    CALL(sd_bus_process)                 \
    CALL(sd_bus_match_signal)            \
    CALL(sd_bus_call_async)              \
    CALL(sd_bus_call_method_async)       \
    CALL(sd_bus_slot_unref)              \
    CALL(sd_bus_message_new_method_call) \
    CALL(sd_bus_message_append)          \
    CALL(sd_bus_message_read)            \
    CALL(sd_bus_message_skip)            \
    CALL(sd_bus_message_enter_container) \
    CALL(sd_bus_message_exit_container)  \
    CALL(sd_bus_message_get_error)       \
    CALL(sd_bus_message_get_sender)      \
    CALL(sd_bus_message_get_path)        \
    CALL(sd_bus_message_unref)

namespace wayland {

// Each call under the library's own name, with its own type.
struct SdBusCalls {
#define JUMBREL_SD_BUS_FIELD(name) decltype(&::name) name = nullptr;
    JUMBREL_SD_BUS_CALLS(JUMBREL_SD_BUS_FIELD)
#undef JUMBREL_SD_BUS_FIELD
};

// The calls, from libsystemd loaded once for the process and kept loaded;
// nothing when it cannot be loaded or lacks one of them, with the reason in
// `why`.
const SdBusCalls* LoadSdBusCalls(std::string& why);

}  // namespace wayland
