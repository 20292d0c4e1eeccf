#pragma once

#include "support/EventLoop.h"
#include "support/desktop/AccessibilityBus.h"
#include "support/desktop/ScreenReader.h"
#include "support/desktop/VirtualDisplay.h"

#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <chrono>
#include <optional>

namespace wyndlark::testkit {

// A desktop of one test's own: an X server of the given size, a session bus with the
// accessibility bus on it, and a screen reader on that bus. Programs put on it with `addTo` show
// their windows there and are read by the reader; nothing of it outlives the object.
class PrivateDesktop {
public:
    explicit PrivateDesktop(QSize size);

    // Empty when the whole desktop runs; otherwise what went wrong.
    [[nodiscard]] QString error() const;
    void addTo(QProcessEnvironment& environment) const { m_bus.addTo(environment); }

    [[nodiscard]] const VirtualDisplay& display() const { return m_display; }
    [[nodiscard]] const ScreenReader& reader() const { return m_reader; }
    [[nodiscard]] const QString& busAddress() const { return m_bus.address(); }
    // The folder its buses run in, XDG_RUNTIME_DIR of each of their processes.
    [[nodiscard]] QString runtimeFolder() const { return m_bus.runtimeFolder(); }

    // Waits until the application of process `pid` shows an element of that role and name;
    // gives it, or absent at `limit`.
    [[nodiscard]] std::optional<AccessibleElement>
    waitForElement(qint64 pid, const QString& role, const QString& name,
                   std::chrono::milliseconds limit = kStateLimit) const;
    // Waits until that application shows no such element; whether it came to that by `limit`.
    [[nodiscard]] bool waitForNoElement(qint64 pid, const QString& role, const QString& name,
                                        std::chrono::milliseconds limit = kStateLimit) const;

    // Saves what the screen shows to build/<preset>/screenshots/<area>/<state>.png, beside the
    // views' screenshots, for a person to look at; whether it was written.
    bool saveGrab(const QString& area, const QString& state) const;

private:
    VirtualDisplay m_display;
    AccessibilityBus m_bus;
    ScreenReader m_reader;
};

} // namespace wyndlark::testkit
