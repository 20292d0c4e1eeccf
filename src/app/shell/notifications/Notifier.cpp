/*
 * Posts session notifications through the borrowed centre, logging each one and, outside an
 * application bundle, doing nothing more. Before each post, requestAuthorizationIfNeeded sends the
 * permission request at most once per instance. It claims the flag under the mutex and calls the
 * centre only after the lock is released. Each post gets a new upper-case UUID as its identifier,
 * and the completion only logs failures.
 */
#include "app/shell/notifications/Notifier.h"

#include "app/shell/bundle/AppBundle.h"
#include "runtime/Log.h"

#include <QUuid>

namespace wyndlark {

Notifier::Notifier(platform::UserNotificationCenter& center, bool available)
    : m_center(center)
    , m_available(available) {
    if (!m_available) {
        Log::info(
            QStringLiteral("notifications unavailable outside an app bundle; will log instead"));
    }
}

bool Notifier::runningInsideAppBundle() {
    return AppBundle::main().isApplication();
}

void Notifier::post(const QString& title, const QString& body) {
    // English is the only language shipped: the texts are their own translations.
    Log::info(QStringLiteral("notify: ") + title + QStringLiteral(" - ") + body);
    if (!m_available) {
        return;
    }
    requestAuthorizationIfNeeded();
    // A fresh identifier for every post, so that no post replaces an earlier one.
    const platform::NotificationRequest request{
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
        platform::NotificationContent{title, body, false}};
    m_center.add(request, [](const std::optional<QString>& error) {
        if (error) {
            Log::error(QStringLiteral("notification post failed: ") + *error);
        }
    });
}

void Notifier::requestAuthorizationIfNeeded() {
    if (!m_available) {
        return;
    }
    {
        std::lock_guard lock(m_lock);
        if (m_authorizationRequested) {
            return;
        }
        // The flag is set before the request goes out, so concurrent posts send one request even
        // while the first answer is still pending.
        m_authorizationRequested = true;
    }
    m_center.requestAuthorization(
        {QStringLiteral("alert"), QStringLiteral("sound")},
        [](bool granted, const std::optional<QString>& error) {
            if (error) {
                Log::error(QStringLiteral("notification authorization failed: ") + *error);
            }
            Log::info(QStringLiteral("notification authorization ") +
                      (granted ? QStringLiteral("granted") : QStringLiteral("denied")));
        });
}

} // namespace wyndlark
