// The error boxes a Linux backend has open at one time, the innermost last.
// Each box runs a loop of its own inside the loop that opened it, and a close
// request for the program ends them all, as an owner's closing ends its boxes.
#pragma once

#include <vector>

namespace linux_desktop {

// What the event loop knows of an error box: whether it is done with.
class ModalBox {
public:
    bool Dismissed() const { return dismissed_; }
    void Dismiss() { dismissed_ = true; }

protected:
    ModalBox() = default;
    ~ModalBox() = default;
    ModalBox(const ModalBox&) = delete;
    ModalBox& operator=(const ModalBox&) = delete;

private:
    bool dismissed_ = false;
};

class OpenBoxes {
public:
    // Counts `box` among the open ones for as long as the returned guard lives.
    [[nodiscard]] auto Open(ModalBox& box) {
        boxes_.push_back(&box);
        struct Forget {
            std::vector<ModalBox*>& boxes;
            ModalBox* box;
            ~Forget() { std::erase(boxes, box); }
        };
        return Forget{boxes_, &box};
    }

    void DismissAll() {
        for (ModalBox* box : boxes_) box->Dismiss();
    }

    // The open boxes as the backend's own type, which is the only kind it
    // opens. A copy to walk through: a box's handler may end the loop that
    // opened it, and with it the box.
    template <class Box>
    std::vector<Box*> All() const {
        std::vector<Box*> boxes;
        boxes.reserve(boxes_.size());
        for (ModalBox* box : boxes_) boxes.push_back(static_cast<Box*>(box));
        return boxes;
    }
    bool IsEmpty() const { return boxes_.empty(); }

private:
    std::vector<ModalBox*> boxes_;
};

}  // namespace linux_desktop
