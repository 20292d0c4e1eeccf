#pragma once

#include "app/ui/statusitem/KeyCapture.h"
#include "app/ui/statusitem/StripKey.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <optional>

namespace wyndlark::ui {

// The boxes' hold on the keyboard: it gives the status item's window the keyboard focus, so
// that keys arrive as they would under a window manager although the application was never
// activated, and watches the whole application through one event filter: key presses go to
// `onKey` (and stop there when it consumes them), presses go to `onPress` with whether they hit
// our window, and our application losing the focus (a click in another application) to
// `onDeactivate`, once our window has held the keyboard and only while the loss lasts. Dropping it
// removes the filter and, while our window still holds the keyboard, gives it back to the window
// that held it before, ours or another application's, as a panel that never activated the
// application leaves the keyboard where it was. Main thread only.
class WindowKeyCapture final : public QObject, public KeyCapture {
    Q_OBJECT

public:
    struct Handlers {
        std::function<bool(const StripKey&)> onKey;
        std::function<void(bool inWindow)> onPress;
        std::function<void()> onDeactivate;
    };

    WindowKeyCapture(QWidget& window, Handlers handlers);
    ~WindowKeyCapture() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void giveFocusBack();

    QPointer<QWidget> m_window;
    Handlers m_handlers;
    // Who held the keyboard before: on X, any client's window as the server names it; elsewhere
    // a window of ours, if any.
    std::optional<std::uint32_t> m_previousXFocus;
    QPointer<QWindow> m_previousWindow;
    // Whether our window has held the keyboard since the capture began.
    bool m_held = false;
};

} // namespace wyndlark::ui
