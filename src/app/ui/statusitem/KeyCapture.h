#pragma once

namespace wyndlark::ui {

// While one exists, the duration boxes take the keyboard: a window of ours holds the keyboard
// focus, so that keys arrive although the application was not activated, and clicks and key
// presses anywhere in the application reach the controller. Dropping it gives the keyboard back.
class KeyCapture {
public:
    virtual ~KeyCapture() = default;
};

} // namespace wyndlark::ui
