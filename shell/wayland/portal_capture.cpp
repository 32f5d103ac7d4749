#include "shell/wayland/portal_capture.h"

#include <png.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace wayland {

namespace {

constexpr const char* PortalService = "org.freedesktop.portal.Desktop";
constexpr const char* PortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* ScreenshotInterface = "org.freedesktop.portal.Screenshot";
constexpr const char* RequestInterface = "org.freedesktop.portal.Request";
constexpr std::uint32_t ResponseSuccess = 0;
constexpr std::uint32_t ResponseCancelled = 1;

struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct SlotDeleter {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
struct MessageDeleter {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};

struct Answer {
    bool Arrived = false;
    std::uint32_t Response = 2;
    std::string Uri;
};

int OnResponse(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* answer = static_cast<Answer*>(data);
    answer->Arrived = true;
    if (sd_bus_message_read(m, "u", &answer->Response) < 0) return 0;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(m, "s", &key) < 0) return 0;
        if (std::strcmp(key, "uri") == 0) {
            const char* uri = nullptr;
            if (sd_bus_message_read(m, "v", "s", &uri) >= 0 && uri != nullptr) answer->Uri = uri;
        } else if (sd_bus_message_skip(m, "v") < 0) {
            return 0;
        }
        sd_bus_message_exit_container(m);
    }
    return 0;
}

// The object path a request of this caller with this token gets: its unique
// name without the colon and with '_' for '.', then the token.
std::string RequestPath(const char* uniqueName, const std::string& token) {
    std::string sender = uniqueName[0] == ':' ? uniqueName + 1 : uniqueName;
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(PortalPath) + "/request/" + sender + "/" + token;
}

bool IsAbsence(const sd_bus_error& error) {
    return sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
           sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER) ||
           sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_METHOD) ||
           sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_INTERFACE) ||
           sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_OBJECT);
}

std::uint64_t NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1000000u + std::uint64_t(now.tv_nsec) / 1000u;
}

// Reads the PNG into the picture from (left, top) of it; false when it is no PNG.
bool ReadPng(const std::string& path, std::int32_t left, std::int32_t top, board::Raster& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    // 32-bit words 0xAARRGGBB on a little-endian machine: B, G, R, A in memory.
    image.format = PNG_FORMAT_BGRA;
    std::vector<board::Pixel> pixels;
    try {
        pixels.resize(std::size_t(image.width) * image.height);
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return false;
    }
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    const auto width = std::int32_t(image.width);
    const auto height = std::int32_t(image.height);
    left = std::max(0, left);
    top = std::max(0, top);
    const std::int32_t w = std::min(picture.Width(), width - left);
    const std::int32_t h = std::min(picture.Height(), height - top);
    for (std::int32_t y = 0; y < h; ++y) {
        const board::Pixel* from = pixels.data() + std::size_t(top + y) * std::size_t(width) + std::size_t(left);
        board::Pixel* to = picture.Row(y);
        for (std::int32_t x = 0; x < w; ++x) to[x] = from[x] & 0xFFFFFF;
    }
    // The screen's picture must not stay in freed memory either.
    std::memset(pixels.data(), 0, pixels.size() * sizeof(board::Pixel));
    return true;
}

}  // namespace

std::string PathOfFileUri(const std::string& uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return {};
    std::string path;
    for (std::size_t i = scheme.size(); i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            path += char(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    // file://host/path: only this machine's files are readable.
    if (path.empty() || path.front() != '/') return {};
    return path;
}

PortalResult CaptureWithPortal(std::int32_t left, std::int32_t top, board::Raster& picture,
                               std::chrono::milliseconds deadline) {
    const std::uint64_t end = NowUs() + std::uint64_t(deadline.count()) * 1000u;
    sd_bus* rawBus = nullptr;
    if (sd_bus_open_user(&rawBus) < 0) return PortalResult::NoPortal;
    const std::unique_ptr<sd_bus, BusDeleter> bus(rawBus);
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus.get(), &unique) < 0) return PortalResult::NoPortal;

    // The portal sends the answer to this caller only, on a path made from the
    // token: listen there before asking, or the answer may come first.
    const std::string token = "jumbrel" + std::to_string(getpid());
    const std::string path = RequestPath(unique, token);
    Answer answer;
    sd_bus_slot* rawSlot = nullptr;
    if (sd_bus_match_signal(bus.get(), &rawSlot, nullptr, path.c_str(), RequestInterface, "Response", OnResponse,
                            &answer) < 0)
        return PortalResult::NoPortal;
    const std::unique_ptr<sd_bus_slot, SlotDeleter> slot(rawSlot);

    sd_bus_message* rawCall = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &rawCall, PortalService, PortalPath, ScreenshotInterface,
                                       "Screenshot") < 0)
        return PortalResult::NoPortal;
    const std::unique_ptr<sd_bus_message, MessageDeleter> call(rawCall);
    if (sd_bus_message_append(call.get(), "sa{sv}", "", 2, "handle_token", "s", token.c_str(), "interactive", "b", 0) <
        0)
        return PortalResult::NoPortal;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* rawReply = nullptr;
    const std::uint64_t callTimeout = end > NowUs() ? end - NowUs() : 1;
    const int called = sd_bus_call(bus.get(), call.get(), callTimeout, &error, &rawReply);
    const std::unique_ptr<sd_bus_message, MessageDeleter> reply(rawReply);
    if (called < 0) {
        const PortalResult result = called == -ETIMEDOUT || sd_bus_error_has_name(&error, SD_BUS_ERROR_NO_REPLY)
                                        ? PortalResult::TimedOut
                                    : IsAbsence(error) ? PortalResult::NoPortal
                                                       : PortalResult::Refused;
        sd_bus_error_free(&error);
        return result;
    }
    sd_bus_error_free(&error);

    while (!answer.Arrived) {
        const std::uint64_t now = NowUs();
        if (now >= end) return PortalResult::TimedOut;
        const int processed = sd_bus_process(bus.get(), nullptr);
        if (processed < 0) return PortalResult::NoPortal;
        if (processed > 0) continue;
        if (sd_bus_wait(bus.get(), end - now) < 0) return PortalResult::NoPortal;
    }
    if (answer.Response == ResponseCancelled) return PortalResult::Cancelled;
    if (answer.Response != ResponseSuccess) return PortalResult::Refused;
    const std::string file = PathOfFileUri(answer.Uri);
    if (file.empty()) return PortalResult::Unreadable;
    const bool read = ReadPng(file, left, top, picture);
    // No picture of the screen stays on disk, whether it could be read or not.
    unlink(file.c_str());
    return read ? PortalResult::Captured : PortalResult::Unreadable;
}

}  // namespace wayland
