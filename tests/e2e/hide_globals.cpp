// Preloaded into jumbrel by the end-to-end tests to take compositor globals
// away from it: the registry's announcements of the interfaces that
// HIDE_WAYLAND_GLOBALS names (separated by spaces) never reach the program's
// listener. "name@N" instead announces that global at version N at most, as
// an older compositor would. The portal path is taken this way on a
// compositor that offers both, and a compositor without a shell, shared
// memory or input is had without building one.
#include <dlfcn.h>
#include <wayland-client-core.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct RegistryListener {
    void (*global)(void*, wl_proxy*, std::uint32_t, const char*, std::uint32_t);
    void (*global_remove)(void*, wl_proxy*, std::uint32_t);
};

const RegistryListener* realListener = nullptr;
void* realData = nullptr;

// What the list says of `interface`: hidden (false), or shown at `version` at most.
bool Shown(std::string_view interface, std::uint32_t& version) {
    const char* list = std::getenv("HIDE_WAYLAND_GLOBALS");
    std::string_view rest = list != nullptr ? list : "";
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(' '), rest.size());
        std::string_view entry = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const std::size_t at = entry.find('@');
        if (entry.substr(0, at) != interface) continue;
        if (at == std::string_view::npos) return false;
        version = std::min(version, std::uint32_t(std::stoul(std::string(entry.substr(at + 1)))));
    }
    return true;
}

void Global(void*, wl_proxy* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    if (!Shown(interface, version)) return;
    realListener->global(realData, registry, name, interface, version);
}

void GlobalRemove(void*, wl_proxy* registry, std::uint32_t name) {
    realListener->global_remove(realData, registry, name);
}

const RegistryListener filtered = {Global, GlobalRemove};

}  // namespace

extern "C" int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data) {
    using AddListener = int (*)(wl_proxy*, void (**)(void), void*);
    static const auto real = reinterpret_cast<AddListener>(dlsym(RTLD_NEXT, "wl_proxy_add_listener"));
    if (realListener == nullptr && std::strcmp(wl_proxy_get_class(proxy), "wl_registry") == 0) {
        realListener = reinterpret_cast<const RegistryListener*>(implementation);
        realData = data;
        return real(proxy, reinterpret_cast<void (**)(void)>(const_cast<RegistryListener*>(&filtered)), nullptr);
    }
    return real(proxy, implementation, data);
}
