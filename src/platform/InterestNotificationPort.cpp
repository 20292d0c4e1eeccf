/*
 * Lets a caller register one callback that runs each time the power root domain's state document
 * is written, by watching that domain's folder through a SimStateWatcher. create() settles the
 * root and checks the machine's faults before building a port. addInterestNotification() drops any
 * earlier registration, checks the faults again, starts a new watcher, and only then keeps the
 * callback. removeInterestNotification() stops the watcher and clears the callback.
 */
#include "platform/InterestNotificationPort.h"

#include "platform/PlatformRoot.h"

namespace wyndlark::platform {

std::unique_ptr<InterestNotificationPort> InterestNotificationPort::create(const QString& root) {
    // An empty root means the process-wide platform root, and the resolved path is kept for every
    // later fault check.
    const QString machine = root.isEmpty() ? platform::root() : root;
    const auto faults = PowerRootDomain::faults(machine);
    if (!faults || faults->portCreateFails) {
        return nullptr;
    }
    return std::unique_ptr<InterestNotificationPort>(new InterestNotificationPort(machine));
}

InterestNotificationPort::InterestNotificationPort(QString root)
    : m_root(std::move(root)) {}

InterestNotificationPort::~InterestNotificationPort() = default;

std::int32_t InterestNotificationPort::addInterestNotification(const PowerRootDomain& service,
                                                               std::function<void()> message) {
    // This runs before any check, so a registration that then fails also leaves the earlier one
    // removed.
    removeInterestNotification();
    // Faults are read again on each registration, so a fault injected after create() still takes
    // effect.
    const auto faults = PowerRootDomain::faults(m_root);
    if (!faults) {
        return kIOReturnError;
    }
    if (faults->interestError != 0) {
        return faults->interestError;
    }
    auto watcher = std::make_unique<SimStateWatcher>(
        SimState(QString::fromLatin1(PowerRootDomain::kConcern), service.root()));
    if (!watcher->start()) {
        return kIOReturnError;
    }
    m_message = std::move(message);
    connect(watcher.get(), &SimStateWatcher::changed, this, [this](const QString& name) {
        // Other files written in the same folder are ignored, as are messages that arrive after
        // the callback was cleared.
        if (name == QLatin1String(PowerRootDomain::kStateDocument) && m_message) {
            // A copy: the message may remove the registration.
            const auto message = m_message;
            message();
        }
    });
    m_watcher = std::move(watcher);
    return 0;
}

void InterestNotificationPort::removeInterestNotification() {
    if (m_watcher) {
        m_watcher->stop();
        // The watcher may be the sender of the message running now.
        m_watcher.release()->deleteLater();
    }
    m_message = nullptr;
}

} // namespace wyndlark::platform
