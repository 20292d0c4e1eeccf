#pragma once

#include "platform/PowerRootDomain.h"
#include "platform/SimStateWatcher.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

namespace wyndlark::platform {

// A notification port for the general-interest messages of the power-management root domain:
// every write of the root domain's state is one message, delivered on the main thread, whether
// or not the state changed. Main thread.
class InterestNotificationPort final : public QObject {
    Q_OBJECT

public:
    // The I/O Kit's general error, returned when the machine cannot be watched.
    static constexpr std::int32_t kIOReturnError = static_cast<std::int32_t>(0xE00002BC);

    // Absent when the machine's fault says that no port can be created, or the faults cannot be
    // read.
    [[nodiscard]] static std::unique_ptr<InterestNotificationPort> create(const QString& root = {});
    ~InterestNotificationPort() override;

    // Registers `message` for the messages of `service`. Returns 0, or the error code of a failed
    // registration (then nothing is delivered): the injected one, or the general error when the
    // faults cannot be read. A second registration replaces the first.
    [[nodiscard]] std::int32_t addInterestNotification(const PowerRootDomain& service,
                                                       std::function<void()> message);
    // Stops the messages; nothing is delivered after it returns.
    void removeInterestNotification();

private:
    explicit InterestNotificationPort(QString root);

    QString m_root;
    std::unique_ptr<SimStateWatcher> m_watcher;
    std::function<void()> m_message;
};

} // namespace wyndlark::platform
