/*
 * Keeps two exchanges with the X server going without blocking: who owns the compositing manager's
 * selection, and what the window manager calls itself. The owner step runs first, so that a change
 * it sees sets nameDue_ in time for the name step of the same Poll. The optional cookies are the
 * state: a set one is a request not yet answered, and no second request of its kind goes out
 * before that. Requests are only queued here and leave with the connection's next flush.
 */
#include "shell/x11/compositor_watch.h"

#include <xcb/xcbext.h>  // xcb_poll_for_reply

#include <cstdlib>

namespace x11 {

namespace {

// A window manager's name is a few words.
constexpr std::uint32_t MaxNameWords = 64;

}  // namespace

// The first test is a prefix, so "Mutter (Muffin)" passes; the second wants the whole name, and an
// empty name passes neither.
bool IsMutterFamily(std::string_view name) { return name.starts_with("Mutter") || name == "GNOME Shell"; }

void CompositorWatch::Poll(Clock::time_point now) {
    PollOwner(now);
    PollName();
}

// A dead connection also counts as answered, with a null answer, so no caller waits on it for
// ever. The caller frees what it gets.
bool CompositorWatch::Answered(unsigned int sequence, void*& answer) const {
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(display_.Connection(), sequence, &answer, &error) == 0) return false;
    std::free(error);
    return true;
}

void CompositorWatch::PollOwner(Clock::time_point now) {
    const xcb_atom_t selection = display_.Atom().NetWmCmScreen;
    // Without the atom nothing is ever asked, owner_ stays none and RepaintsWhole stays false.
    if (selection == XCB_ATOM_NONE) return;
    if (ownerAsked_) {
        void* answer = nullptr;
        if (!Answered(ownerAsked_->sequence, answer)) return;
        const xcb_window_t owner = answer != nullptr ? static_cast<xcb_get_selection_owner_reply_t*>(answer)->owner
                                                     : xcb_window_t(XCB_WINDOW_NONE);
        std::free(answer);
        // An owner that goes away is a change too, so the name is asked again then as well.
        if (owner != owner_) nameDue_ = true;
        owner_ = owner;
        ownerAsked_.reset();
        // The pause runs from when the answer is read, not from the question: read at 0.2 s, the
        // next question is due at 1.2 s. On the first Poll nextOwnerAsk_ is empty and the question
        // goes out at once.
        nextOwnerAsk_ = now + AskEvery;
    }
    if (nextOwnerAsk_ && now < *nextOwnerAsk_) return;
    ownerAsked_ = xcb_get_selection_owner(display_.Connection(), selection);
}

// Each call moves at most one exchange on: check window, then name, then verdict. Until a new
// verdict comes the old one stands.
void CompositorWatch::PollName() {
    xcb_connection_t* c = display_.Connection();
    const Atoms& atom = display_.Atom();
    if (nameAsked_) {
        void* answer = nullptr;
        if (!Answered(nameAsked_->sequence, answer)) return;
        const auto* reply = static_cast<xcb_get_property_reply_t*>(answer);
        mutterFamily_ = reply != nullptr && reply->format == 8 &&
                        IsMutterFamily({static_cast<const char*>(xcb_get_property_value(reply)),
                                        std::size_t(xcb_get_property_value_length(reply))});
        std::free(answer);
        nameAsked_.reset();
    }
    if (checkAsked_) {
        void* answer = nullptr;
        if (!Answered(checkAsked_->sequence, answer)) return;
        const auto* reply = static_cast<xcb_get_property_reply_t*>(answer);
        xcb_window_t check = XCB_WINDOW_NONE;
        // The length is in bytes, so one window id needs 4; an absent property has format 0 and
        // leaves the check window none.
        if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            check = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        std::free(answer);
        checkAsked_.reset();
        if (check == XCB_WINDOW_NONE) {
            mutterFamily_ = false;
            return;
        }
        // A check window that is gone answers with an error: no name.
        nameAsked_ = xcb_get_property(c, 0, check, atom.NetWmName, atom.Utf8String, 0, MaxNameWords);
        return;
    }
    if (!nameDue_ || nameAsked_ || atom.NetSupportingWmCheck == XCB_ATOM_NONE) return;
    // Cleared when the question goes out, not when it is answered: an owner change during the
    // exchange sets it again and brings another round.
    nameDue_ = false;
    checkAsked_ = xcb_get_property(c, 0, display_.Root(), atom.NetSupportingWmCheck, XCB_ATOM_WINDOW, 0, 1);
}

}  // namespace x11
