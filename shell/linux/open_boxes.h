// The error boxes a Linux backend has open at one time, the innermost last.
// Each box runs a loop of its own inside the loop that opened it, and a close
// request for the program ends them all, as an owner's closing ends its boxes.
#pragma once

#include <vector>

namespace linux_desktop {

template <class Box>
class OpenBoxes {
public:
    // Counts `box` among the open ones for as long as the returned guard lives.
    [[nodiscard]] auto Open(Box& box) {
        boxes_.push_back(&box);
        struct Forget {
            std::vector<Box*>& boxes;
            Box* box;
            ~Forget() { std::erase(boxes, box); }
        };
        return Forget{boxes_, &box};
    }

    void DismissAll() {
        for (Box* box : boxes_) box->Dismiss();
    }

    // A copy to walk through: a box's handler may end the loop that opened it,
    // and with it the box.
    std::vector<Box*> Snapshot() const { return boxes_; }
    const std::vector<Box*>& All() const { return boxes_; }

private:
    std::vector<Box*> boxes_;
};

}  // namespace linux_desktop
