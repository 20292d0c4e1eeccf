#pragma once

#include "app/ui/statusitem/KeyCapture.h"
#include "app/ui/statusitem/StripKey.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace wyndlark::ui {

// The boxes' hold on the keyboard: it gives the status item's window the keyboard focus, so
// that keys arrive as they would under a window manager although the application was never
// activated, and watches the whole application through one event filter: key presses go to
// `onKey` (and stop there when it consumes them), presses go to `onPress` with whether they hit
// our window, and our application losing the focus (a click in another application) to
// `onDeactivate`. Dropping it removes the filter. Main thread only.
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
    QPointer<QWidget> m_window;
    Handlers m_handlers;
};

} // namespace wyndlark::ui
