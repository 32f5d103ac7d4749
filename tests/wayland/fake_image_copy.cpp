// The tests' compositor's side of ext-image-copy-capture: the output source
// manager and the capture manager, whose sessions and frames go as the
// script says. A capture whose buffer does not match the constraints last
// announced is refused for them, as a real compositor refuses it.
#include "wayland/fake_image_copy.h"

#include <wayland-server.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ext-image-capture-source-v1-server-protocol.h"
#include "ext-image-copy-capture-v1-server-protocol.h"

namespace wayland_test {

namespace {

// One per create_session, owned by State and never erased, so that a frame or a waiting timer that
// outlives the session's resource can still read it and find Resource null.
struct Session {
    ImageCopyServer::State* Owner = nullptr;
    const FakeImageCopy* Script = nullptr;
    wl_resource* Resource = nullptr;      // null once the client destroyed it
    int Refused = 0;                      // captures refused so far
    wl_event_source* Later = nullptr;     // the constraints announced after a refusal, while they wait
    // Both stay 0 until the first Announce.
    std::uint32_t Width = 0, Height = 0;  // the constraints last announced
};

// A frame's link to its session and the buffer last attached, null until attach_buffer; nothing
// looks at the buffer before the capture.
struct Frame {
    Session* Of = nullptr;
    wl_resource* Buffer = nullptr;
};

}  // namespace

// What the clients' requests made; it lives until the compositor goes, so
// that no resource's data is ever freed under it.
struct ImageCopyServer::State {
    // The server's own copy; every Session points at it, so the caller's script may go.
    FakeImageCopy Script;
    std::vector<std::unique_ptr<Session>> Sessions;
    std::vector<std::unique_ptr<Frame>> Frames;
};

namespace {

// Sends one full set of constraints, closed by `done`, which tells the client to act on them. The
// size is recorded even when SendSize holds back its event, as Matches goes by the record. The
// session's resource must still exist: callers check it or have just made it.
void Announce(Session& session, std::uint32_t width, std::uint32_t height) {
    const FakeImageCopy& script = *session.Script;
    for (const std::uint32_t format : script.ShmFormats)
        ext_image_copy_capture_session_v1_send_shm_format(session.Resource, format);
    if (script.SendSize) ext_image_copy_capture_session_v1_send_buffer_size(session.Resource, width, height);
    session.Width = width;
    session.Height = height;
    ext_image_copy_capture_session_v1_send_done(session.Resource);
}

// Announces the new constraints a while after a refusal, as a compositor
// whose output changed under a capture may: a buffer made again before
// then is of the old ones.
void AnnounceLater(Session& session, wl_resource* frame) {
    // The display is reached through the frame's client, as neither Session nor State keeps it.
    wl_event_loop* loop = wl_display_get_event_loop(wl_client_get_display(wl_resource_get_client(frame)));
    session.Later = wl_event_loop_add_timer(
        loop,
        [](void* data) {
            auto* later = static_cast<Session*>(data);
            // A timer fires once per arming, but its source stays in the loop until removed.
            wl_event_source_remove(later->Later);
            later->Later = nullptr;
            // The client may have destroyed the session during the wait, and then there is nothing
            // to send on.
            if (later->Resource != nullptr) Announce(*later, later->Script->NewWidth, later->Script->NewHeight);
            return 0;
        },
        &session);
    // A new timer is idle until armed; this one fires after 30 ms. Until then Matches still goes
    // by the old size.
    wl_event_source_timer_update(session.Later, 30);
}

// Whether `buffer` is one the constraints last announced allow.
bool Matches(const Session& session, wl_resource* buffer) {
    // No buffer attached, or one that is not wl_shm's, counts as a mismatch. The stride is not
    // compared.
    wl_shm_buffer* shm = buffer != nullptr ? wl_shm_buffer_get(buffer) : nullptr;
    if (shm == nullptr) return false;
    const std::vector<std::uint32_t>& formats = session.Script->ShmFormats;
    return std::uint32_t(wl_shm_buffer_get_width(shm)) == session.Width &&
           std::uint32_t(wl_shm_buffer_get_height(shm)) == session.Height &&
           std::find(formats.begin(), formats.end(), wl_shm_buffer_get_format(shm)) != formats.end();
}

// Needs a wl_shm buffer, which Matches has made sure of. The word tells the pixel's place: with a
// base word of 0, pixel (3, 2) gets 0x203, and with a stride of 256 it lands at byte 2 * 256 + 3 *
// 4 = 524. From x = 256 on the column carries into the row's bits, so (256, 0) gets the same word
// as (0, 1).
void Fill(wl_resource* buffer, std::uint32_t word) {
    wl_shm_buffer* shm = wl_shm_buffer_get(buffer);
    wl_shm_buffer_begin_access(shm);
    auto* bytes = static_cast<std::uint8_t*>(wl_shm_buffer_get_data(shm));
    const std::int32_t stride = wl_shm_buffer_get_stride(shm);
    for (std::int32_t y = 0; y < wl_shm_buffer_get_height(shm); ++y)
        for (std::int32_t x = 0; x < wl_shm_buffer_get_width(shm); ++x) {
            const std::uint32_t pixel = word + (std::uint32_t(y) << 8) + std::uint32_t(x);
            std::memcpy(bytes + std::ptrdiff_t(y) * stride + x * 4, &pixel, 4);
        }
    wl_shm_buffer_end_access(shm);
}

// Answers a capture by the first case that applies: the session is gone, a scripted refusal is
// still due, the buffer does not match, and only then the scripted ending. Refusals come before
// the match, so even a fitting buffer is refused while they last.
void Capture(wl_resource* resource) {
    Frame& frame = *static_cast<Frame*>(wl_resource_get_user_data(resource));
    if (frame.Of->Resource == nullptr) {
        ext_image_copy_capture_frame_v1_send_failed(resource, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_STOPPED);
        return;
    }
    Session& session = *frame.Of;
    const FakeImageCopy& script = *session.Script;
    // Counted per session: with Refusals = 2, the first two captures fail as Refused goes from 0
    // to 2, and the third goes on to the checks below.
    if (session.Refused < script.Refusals) {
        ++session.Refused;
        // Sent ahead of `failed`, so the client already knows the new size when it learns of the
        // refusal; from here on only buffers of that size match.
        if (!script.AnnounceAfterRefusal) Announce(session, script.NewWidth, script.NewHeight);
        ext_image_copy_capture_frame_v1_send_failed(resource,
                                                    EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS);
        if (script.AnnounceAfterRefusal) AnnounceLater(session, resource);
        return;
    }
    // A real mismatch neither uses up a scripted refusal nor announces the constraints again.
    if (!Matches(session, frame.Buffer)) {
        ext_image_copy_capture_frame_v1_send_failed(resource,
                                                    EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS);
        return;
    }
    switch (script.End) {
        case FakeFrameEnd::NeverAnswer: return;
        case FakeFrameEnd::Failed:
            ext_image_copy_capture_frame_v1_send_failed(resource,
                                                        EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_UNKNOWN);
            return;
        case FakeFrameEnd::Stopped:
            ext_image_copy_capture_session_v1_send_stopped(session.Resource);
            ext_image_copy_capture_frame_v1_send_failed(resource,
                                                        EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_STOPPED);
            return;
        case FakeFrameEnd::Ready: break;
    }
    Fill(frame.Buffer, script.Word);
    if (script.SendTransform) ext_image_copy_capture_frame_v1_send_transform(resource, std::uint32_t(script.Transform));
    // The damage is the whole buffer, whose size Matches has found equal to the session's. These
    // events describe the frame, so they must come before `ready`, which ends it.
    ext_image_copy_capture_frame_v1_send_damage(resource, 0, 0, std::int32_t(session.Width),
                                                std::int32_t(session.Height));
    ext_image_copy_capture_frame_v1_send_presentation_time(resource, 0, 0, 0);
    ext_image_copy_capture_frame_v1_send_ready(resource);
}

// Damage from the client is ignored, since Fill writes every pixel anyway. Destroying a frame
// drops just its resource; the Frame stays in State.
const struct ext_image_copy_capture_frame_v1_interface FrameImplementation = {
    .destroy = [](wl_client*, wl_resource* frame) { wl_resource_destroy(frame); },
    .attach_buffer =
        [](wl_client*, wl_resource* frame, wl_resource* buffer) {
            static_cast<Frame*>(wl_resource_get_user_data(frame))->Buffer = buffer;
        },
    .damage_buffer = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {},
    .capture = [](wl_client*, wl_resource* frame) { Capture(frame); },
};

const struct ext_image_copy_capture_session_v1_interface SessionImplementation = {
    .create_frame =
        [](wl_client* client, wl_resource* resource, std::uint32_t id) {
            auto* session = static_cast<Session*>(wl_resource_get_user_data(resource));
            wl_resource* frame = wl_resource_create(client, &ext_image_copy_capture_frame_v1_interface, 1, id);
            // On the heap, so the pointer given to the resource below holds as Frames grows.
            session->Owner->Frames.push_back(std::make_unique<Frame>(Frame{session, nullptr}));
            wl_resource_set_implementation(frame, &FrameImplementation, session->Owner->Frames.back().get(), nullptr);
        },
    .destroy = [](wl_client*, wl_resource* session) { wl_resource_destroy(session); },
};

// Every session follows the same script, whatever its source and options. NeverAnswer wins over
// StopAtOnce, and in both cases no constraints are sent, so Width and Height stay 0.
void CreateSession(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource*, std::uint32_t) {
    auto* state = static_cast<ImageCopyServer::State*>(wl_resource_get_user_data(manager));
    wl_resource* resource = wl_resource_create(client, &ext_image_copy_capture_session_v1_interface, 1, id);
    state->Sessions.push_back(std::make_unique<Session>(Session{state, &state->Script, resource}));
    Session& session = *state->Sessions.back();
    // Runs on the client's destroy request and also when the client itself goes, which may be as
    // late as the compositor's teardown; State must therefore outlast the clients.
    wl_resource_set_implementation(resource, &SessionImplementation, &session, [](wl_resource* gone) {
        static_cast<Session*>(wl_resource_get_user_data(gone))->Resource = nullptr;
    });
    const FakeImageCopy& script = state->Script;
    if (script.NeverAnswer) return;
    if (script.StopAtOnce) {
        ext_image_copy_capture_session_v1_send_stopped(resource);
        return;
    }
    Announce(session, script.Width, script.Height);
}

const struct ext_image_copy_capture_manager_v1_interface ManagerImplementation = {
    .create_session = &CreateSession,
    // The program asks for no cursor: a session that never speaks will do.
    .create_pointer_cursor_session =
        [](wl_client* client, wl_resource*, std::uint32_t id, wl_resource*, wl_resource*) {
            wl_resource_create(client, &ext_image_copy_capture_cursor_session_v1_interface, 1, id);
        },
    .destroy = [](wl_client*, wl_resource* manager) { wl_resource_destroy(manager); },
};

// A source carries no data: the output it was made from is dropped, and CreateSession does not
// look at it.
const struct ext_image_capture_source_v1_interface SourceImplementation = {
    .destroy = [](wl_client*, wl_resource* source) { wl_resource_destroy(source); },
};

const struct ext_output_image_capture_source_manager_v1_interface SourceManagerImplementation = {
    .create_source =
        [](wl_client* client, wl_resource*, std::uint32_t id, wl_resource*) {
            wl_resource* source = wl_resource_create(client, &ext_image_capture_source_v1_interface, 1, id);
            wl_resource_set_implementation(source, &SourceImplementation, nullptr, nullptr);
        },
    .destroy = [](wl_client*, wl_resource* manager) { wl_resource_destroy(manager); },
};

}  // namespace

// Fills State before the globals exist, as a bind hands its address on to the manager and from
// there to CreateSession. The globals are not kept here: they go with the display.
ImageCopyServer::ImageCopyServer(wl_display* display, const FakeImageCopy& script) : state_(std::make_unique<State>()) {
    state_->Script = script;
    wl_global_create(display, &ext_output_image_capture_source_manager_v1_interface, 1, nullptr,
                     [](wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
                         wl_resource* manager = wl_resource_create(
                             client, &ext_output_image_capture_source_manager_v1_interface, int(version), id);
                         wl_resource_set_implementation(manager, &SourceManagerImplementation, nullptr, nullptr);
                     });
    wl_global_create(display, &ext_image_copy_capture_manager_v1_interface, 1, state_.get(),
                     [](wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
                         wl_resource* manager =
                             wl_resource_create(client, &ext_image_copy_capture_manager_v1_interface, int(version), id);
                         wl_resource_set_implementation(manager, &ManagerImplementation, data, nullptr);
                     });
}

// Defined here, where State is complete, as unique_ptr needs the full type to delete it.
ImageCopyServer::~ImageCopyServer() = default;

}  // namespace wayland_test
