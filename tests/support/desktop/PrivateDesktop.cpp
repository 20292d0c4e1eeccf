/*
 * Builds a test desktop from a display, an accessibility bus and a reader, and waits on the
 * reader's searches by pumping the event loop between polls.
 */
#include "support/desktop/PrivateDesktop.h"

#include "support/EventLoop.h"

#include <QDir>

namespace wyndlark::testkit {

PrivateDesktop::PrivateDesktop(QSize size)
    : m_display(size)
    , m_bus(m_display.name())
    , m_reader(m_bus.address()) {}

QString PrivateDesktop::error() const {
    // A display failure is reported first, since the bus's own error may follow from it.
    return m_display.error().isEmpty() ? m_bus.error() : m_display.error();
}

std::optional<AccessibleElement>
PrivateDesktop::waitForElement(qint64 pid, const QString& role, const QString& name,
                               std::chrono::milliseconds limit) const {
    std::optional<AccessibleElement> found;
    (void)pumpUntil(
        [&] {
            // Each poll walks the tree afresh; found keeps the last attempt, absent on time-out.
            found = m_reader.find(pid, role, name);
            return found.has_value();
        },
        limit);
    return found;
}

bool PrivateDesktop::waitForNoElement(qint64 pid, const QString& role, const QString& name,
                                      std::chrono::milliseconds limit) const {
    return pumpUntil([&] { return !m_reader.find(pid, role, name); }, limit);
}

bool PrivateDesktop::saveGrab(const QString& area, const QString& state) const {
    const QString folder = QStringLiteral(WYNDLARK_SCREENSHOT_DIR) + QLatin1Char('/') + area;
    const QImage screen = m_display.grab();
    return !screen.isNull() && QDir().mkpath(folder) &&
           screen.save(folder + QLatin1Char('/') + state + QStringLiteral(".png"));
}

} // namespace wyndlark::testkit
