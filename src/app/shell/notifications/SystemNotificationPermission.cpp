/*
 * Reads and asks for the notification permission as coroutines over the centre's callback API, and
 * opens the matching settings pane. Each centre callback posts to the main thread to set a
 * one-shot Completion that the coroutine awaits, so results resume there. request() discards the
 * callback's granted flag and rereads through authorization(), so both methods map the status the
 * same way.
 */
#include "app/shell/notifications/SystemNotificationPermission.h"

#include "app/shell/notifications/Notifier.h"
#include "platform/OpenedURLs.h"
#include "runtime/Completion.h"
#include "runtime/Log.h"
#include "runtime/MainThread.h"
#include "wyndlark/BuildConfig.h"

namespace wyndlark {

namespace {

const QString kNotificationsPane =
    QStringLiteral("x-apple.systempreferences:com.apple.Notifications-Settings.extension");

} // namespace

SystemNotificationPermission::SystemNotificationPermission(platform::UserNotificationCenter& center,
                                                           InsideAppBundle insideAppBundle,
                                                           Open open)
    : m_center(center)
    , m_insideAppBundle(insideAppBundle ? std::move(insideAppBundle)
                                        : InsideAppBundle(&Notifier::runningInsideAppBundle))
    , m_open(open ? std::move(open)
                  : Open([](const QUrl& url) { return platform::OpenedURLs::open(url); })) {}

QCoro::Task<NotificationAuthorization> SystemNotificationPermission::authorization() {
    if (!m_insideAppBundle()) {
        co_return NotificationAuthorization::unavailable;
    }
    const runtime::Completion<std::int64_t> read;
    m_center.getNotificationSettings([read](std::int64_t status) {
        // Hops to the main thread before setting the result, because this class works on the main
        // thread and the centre's callback need not arrive there.
        runtime::postToMainThread([read, status] { read.set(status); });
    });
    auto waiting = read.wait();
    const std::int64_t status = co_await waiting;
    co_return notificationAuthorizationFromStatus(status);
}

QCoro::Task<NotificationAuthorization> SystemNotificationPermission::request() {
    if (!m_insideAppBundle()) {
        co_return NotificationAuthorization::unavailable;
    }
    const runtime::Completion<std::optional<QString>> answered;
    m_center.requestAuthorization({QStringLiteral("alert"), QStringLiteral("sound")},
                                  [answered](bool, const std::optional<QString>& error) {
                                      runtime::postToMainThread(
                                          [answered, error] { answered.set(error); });
                                  });
    auto waiting = answered.wait();
    const std::optional<QString> error = co_await waiting;
    // A failed request is only logged. The reread below still decides the result; for example, a
    // raw status of 1 afterwards gives denied.
    if (error) {
        Log::error(QStringLiteral("notification authorization failed: ") + *error);
    }
    auto reading = authorization();
    const NotificationAuthorization fresh = co_await reading;
    co_return fresh;
}

void SystemNotificationPermission::openSettings() {
    const QUrl own(kNotificationsPane + QStringLiteral("?id=") +
                   QString::fromUtf8(build::kBundleIdentifier));
    // Tries the application's own pane first, named by the build's bundle identifier in the id
    // query. An invalid URL or a false from m_open falls through to the general pane, and a
    // failure there is ignored.
    if (own.isValid() && m_open(own)) {
        return;
    }
    const QUrl general(kNotificationsPane);
    if (general.isValid()) {
        (void)m_open(general);
    }
}

} // namespace wyndlark
