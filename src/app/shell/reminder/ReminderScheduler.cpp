#include "app/shell/reminder/ReminderScheduler.h"

#include "runtime/Log.h"
#include "runtime/MainThread.h"
#include "runtime/ShortTime.h"

#include <QLocale>

namespace wyndlark {

ReminderScheduler::ReminderScheduler(runtime::Clock& clock,
                                     platform::UserNotificationCenter& center, bool canNotify)
    : m_clock(clock)
    , m_center(center)
    , m_canNotify(canNotify) {}

ReminderScheduler::~ReminderScheduler() {
    cancelPending();
}

void ReminderScheduler::cancelPending() {
    if (m_timer) {
        m_clock.cancel(*m_timer);
    }
    m_timer.reset();
    m_scheduledFor.reset();
}

void ReminderScheduler::sync(std::optional<runtime::WallTime> endsAt) {
    runtime::assertMainThread();
    if (!endsAt) {
        cancelPending();
        return;
    }
    const runtime::WallTime fireAt = *endsAt - kLead;
    // An extension moves the end and so the fire time; the same end keeps its timer.
    if (m_scheduledFor == fireAt) {
        return;
    }
    cancelPending();
    const runtime::WallTime now = m_clock.now();
    if (fireAt <= now) {
        // Less than the lead time is left: no reminder for this end.
        return;
    }
    // The system lets such a timer run up to 5 s late; the clock fires it on time, which that
    // allows.
    const runtime::WallTime end = *endsAt;
    m_timer = m_clock.schedule(fireAt - now, [this, end] { fire(end); });
    m_scheduledFor = fireAt;
    requestAuthorizationIfNeeded();
}

void ReminderScheduler::requestAuthorizationIfNeeded() {
    if (m_authorizationRequested || !m_canNotify) {
        return;
    }
    m_authorizationRequested = true;
    m_center.requestAuthorization(
        {QStringLiteral("alert"), QStringLiteral("sound")},
        [](bool granted, const std::optional<QString>& error) {
            if (error) {
                Log::error(QStringLiteral("notification authorization failed: ") + *error);
            } else if (!granted) {
                Log::info(QStringLiteral("notifications not granted"));
            }
        });
}

QString ReminderScheduler::body(runtime::WallTime endsAt) {
    // English is the only language shipped: the template is its own translation.
    return QStringLiteral("Sleep is restored at ") + text::shortTimeOfDay(endsAt, QLocale()) +
           QStringLiteral(". Extend from the menu bar.");
}

void ReminderScheduler::fire(runtime::WallTime endsAt) {
    m_timer.reset();
    m_scheduledFor.reset();
    Log::info(QStringLiteral("reminder: 5 minutes left"));
    if (!m_canNotify) {
        Log::info(QStringLiteral("reminder not posted: not running from an app bundle"));
        return;
    }
    const platform::NotificationRequest request{
        QString::fromLatin1(kIdentifier),
        platform::NotificationContent{QStringLiteral("5 minutes left"), body(endsAt), true}};
    m_center.add(request, [](const std::optional<QString>& error) {
        if (error) {
            Log::error(QStringLiteral("reminder notification failed: ") + *error);
        }
    });
}

} // namespace wyndlark
