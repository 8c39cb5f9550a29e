#pragma once
// A mouse event handed to a tool context: the position in view coordinates, the button and the
// modifier keys. Only the host makes events (tests through <host/Tools.h>).

#include <maya/MStatus.h>

namespace host {
struct UiAccess;
}

class MEvent {
public:
    enum MouseButtonType { kLeftMouse, kMiddleMouse };

    MStatus getPosition(short& x, short& y) const
    {
        x = x_;
        y = y_;
        return MStatus::kSuccess;
    }
    MouseButtonType mouseButton(MStatus* returnStatus = nullptr) const
    {
        if (returnStatus)
            *returnStatus = MStatus::kSuccess;
        return button_;
    }
    bool isModifierShift() const { return shift_; }

private:
    friend struct host::UiAccess;
    MEvent() = default;

    short x_ = 0;
    short y_ = 0;
    MouseButtonType button_ = kLeftMouse;
    bool shift_ = false;
};
