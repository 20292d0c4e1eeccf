#pragma once

#include "platform/NotificationRequest.h"
#include "platform/UserNotificationCenterDelegate.h"

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wyndlark::platform {

// The application's notification centre on the simulated machine (NotificationCenterState),
// shaped like the system's: permission requests and added notifications are logged, and their
// completion handlers run on a worker thread of their own, never on the caller's, as the
// framework's do. A permission request is answered from the machine's state: an error when the
// machine answers with one; else, while the status is not determined, the user's answer, which
// then becomes the status; else granted exactly when the status allows notifications. A held
// answer waits until the machine releases it. A notification that is added is then offered to the
// delegate, on the main thread, which says how it is presented; the answer is logged too. Nothing
// is ever shown. Any thread, apart from the delegate.
class UserNotificationCenter {
public:
    using AuthorizationHandler =
        std::function<void(bool granted, const std::optional<QString>& error)>;
    using AddHandler = std::function<void(const std::optional<QString>& error)>;
    using SettingsHandler = std::function<void(std::int64_t authorizationStatus)>;

    // `root` is the platform root (platform::root() by default).
    explicit UserNotificationCenter(QString root = {});
    ~UserNotificationCenter();
    UserNotificationCenter(const UserNotificationCenter&) = delete;
    UserNotificationCenter& operator=(const UserNotificationCenter&) = delete;

    // The process's centre on the current machine; never destroyed, since its workers may
    // outlive every other object.
    [[nodiscard]] static UserNotificationCenter& current();

    void requestAuthorization(const NotificationOptions& options,
                              AuthorizationHandler completion) const;
    // Hands over the raw authorization status.
    void getNotificationSettings(SettingsHandler completion) const;
    void add(const NotificationRequest& request, AddHandler completion) const;

    // Borrowed; null removes it. Main thread.
    void setDelegate(UserNotificationCenterDelegate* delegate);
    [[nodiscard]] UserNotificationCenterDelegate* delegate() const;

    // The machine's side, for wyndlark-sim and tests: every logged line, in order.
    [[nodiscard]] static std::vector<QJsonObject> log(const QString& root);

private:
    struct Shared;

    QString m_root;
    std::shared_ptr<Shared> m_shared;
};

} // namespace wyndlark::platform
