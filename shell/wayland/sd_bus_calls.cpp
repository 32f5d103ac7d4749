/*
 * Resolves libsystemd's D-Bus functions at run time into a table of typed pointers, all or
 * nothing, and keeps the outcome, good or bad, for the life of the process.
 */
#include "shell/wayland/sd_bus_calls.h"

#include <dlfcn.h>

#include <optional>

namespace wayland {

namespace {

// The library's name with its ABI version, as the linker would have recorded it.
constexpr const char* Library = "libsystemd.so.0";

struct Loaded {
    std::optional<SdBusCalls> Calls;
    std::string Why;
};

// Must directly follow the failed call, as dlerror clears the error it returns and a later dl call
// may replace it.
std::string LastDlError() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

Loaded Load() {
    Loaded loaded;
    // Kept for the process: nothing ever unloads it.
    void* library = dlopen(Library, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        loaded.Why = LastDlError();
        return loaded;
    }
    SdBusCalls calls;
// Returns from Load itself at the first missing symbol, before Calls is set, so a partly filled
// table never gets out.
#define JUMBREL_SD_BUS_FIND(name)                                    \
    if (void* symbol = dlsym(library, #name)) {                      \
        calls.name = reinterpret_cast<decltype(calls.name)>(symbol); \
    } else {                                                         \
        loaded.Why = LastDlError();                                  \
        return loaded;                                               \
    }
    JUMBREL_SD_BUS_CALLS(JUMBREL_SD_BUS_FIND)
#undef JUMBREL_SD_BUS_FIND
    loaded.Calls = calls;
    return loaded;
}

}  // namespace

const SdBusCalls* LoadSdBusCalls(std::string& why) {
    // Runs once, even with concurrent callers; a failure is not retried.
    static const Loaded loaded = Load();
    if (!loaded.Calls) {
        why = loaded.Why;
        return nullptr;
    }
    return &*loaded.Calls;
}

}  // namespace wayland
