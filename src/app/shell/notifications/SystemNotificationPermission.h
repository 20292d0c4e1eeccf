#pragma once

#include "app/shell/notifications/NotificationPermissioning.h"
#include "platform/UserNotificationCenter.h"

#include <QUrl>
#include <functional>

namespace wyndlark {

// The notification permission through the notification centre; outside an application bundle it
// is unavailable and never asked for. Its request is its own: it neither sets nor reads the
// notifier's. Main thread; the centre's answers are carried back to it.
class SystemNotificationPermission final : public NotificationPermissioning {
public:
    using InsideAppBundle = std::function<bool()>;
    // Opens a location with the workspace; false when it did not.
    using Open = std::function<bool(const QUrl&)>;

    // `center` is borrowed. `insideAppBundle` is asked on every call
    // (Notifier::runningInsideAppBundle by default); `open` opens the settings (the workspace by
    // default).
    explicit SystemNotificationPermission(platform::UserNotificationCenter& center,
                                          InsideAppBundle insideAppBundle = {}, Open open = {});

    [[nodiscard]] QCoro::Task<NotificationAuthorization> authorization() override;
    // The answer's granted flag is not used: the permission is read again after it.
    [[nodiscard]] QCoro::Task<NotificationAuthorization> request() override;
    // The application's own pane, named by the identifier this build was made with; the general
    // notifications pane only when that one does not open.
    void openSettings() override;

private:
    platform::UserNotificationCenter& m_center;
    InsideAppBundle m_insideAppBundle;
    Open m_open;
};

} // namespace wyndlark
