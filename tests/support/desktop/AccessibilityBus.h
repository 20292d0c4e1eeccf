#pragma once

#include "support/PrivateSessionBus.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace wyndlark::testkit {

// The accessibility bus of a desktop of the test's own, as a desktop session starts it: a session
// bus, and on it the accessibility bus launcher (at-spi2-core), which runs the accessibility bus
// and its registry. Every process of it stops with the object.
class AccessibilityBus {
public:
    // `display` is the X display the registry and the programs read from it use.
    explicit AccessibilityBus(const QString& display);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // Empty when the bus runs; otherwise what went wrong.
    [[nodiscard]] const QString& error() const { return m_error; }
    // The accessibility bus's address, as a screen reader finds it on the session bus.
    [[nodiscard]] const QString& address() const { return m_address; }
    // XDG_RUNTIME_DIR of the launcher and of every process it starts.
    [[nodiscard]] QString runtimeFolder() const { return m_runtime.path(); }

    // Puts a Qt program in `environment` on this desktop: its display, its session bus, and Qt's
    // accessibility bridge on whether or not a reader asked for it.
    void addTo(QProcessEnvironment& environment) const;

private:
    void stopLauncher();

    QString m_display;
    // Short: the buses' sockets live here, within the 108 bytes a socket's path may have.
    QTemporaryDir m_runtime{QStringLiteral("/tmp/wk-a11y-XXXXXX")};
    PrivateSessionBus m_session;
    QProcess m_launcher;
    QString m_address;
    QString m_error;
};

} // namespace wyndlark::testkit
