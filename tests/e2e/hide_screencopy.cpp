// Preloaded into jumbrel by the end-to-end tests to hide the compositor's
// screen capture protocol from it, so that the program takes the portal path
// on a compositor that offers both: the registry's announcement of
// zwlr_screencopy_manager_v1 never reaches the program's listener.
#include <dlfcn.h>
#include <wayland-client-core.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr const char* Hidden = "zwlr_screencopy_manager_v1";

struct RegistryListener {
    void (*global)(void*, wl_proxy*, std::uint32_t, const char*, std::uint32_t);
    void (*global_remove)(void*, wl_proxy*, std::uint32_t);
};

const RegistryListener* realListener = nullptr;
void* realData = nullptr;

void Global(void*, wl_proxy* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    if (std::strcmp(interface, Hidden) == 0) return;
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
