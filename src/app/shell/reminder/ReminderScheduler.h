#pragma once

#include "platform/UserNotificationCenter.h"
#include "runtime/Clock.h"

#include <optional>

namespace wyndlark {

// The "5 minutes left" reminder: one timer, 300 s before the session's end, moved whenever the end
// moves. Whoever shows the session calls sync() with its end at every change (start, extension,
// end). Permission is asked once per run, at the first timer armed, and only from an application
// bundle; the reminder is added whatever the answer was. The reminder is posted by itself, not
// through the notifier, under a fixed identifier so that a later one replaces it. Main thread.
class ReminderScheduler {
public:
    static constexpr runtime::Seconds kLead{300};
    static constexpr const char* kIdentifier = "wyndlark.reminder";

    // `clock` and `center` are borrowed. `canNotify`: the process runs from a bundle with an
    // identifier and the "app" extension (AppBundle::hasApplicationPath of the main bundle).
    ReminderScheduler(runtime::Clock& clock, platform::UserNotificationCenter& center,
                      bool canNotify);
    ~ReminderScheduler();
    ReminderScheduler(const ReminderScheduler&) = delete;
    ReminderScheduler& operator=(const ReminderScheduler&) = delete;

    // No end: nothing is pending. An end whose fire time is the pending one keeps that timer;
    // another replaces it, and is armed only when its fire time lies strictly after now.
    void sync(std::optional<runtime::WallTime> endsAt);

    // The body of the reminder for a session that ends at `endsAt`, in the current locale.
    [[nodiscard]] static QString body(runtime::WallTime endsAt);

private:
    void cancelPending();
    void requestAuthorizationIfNeeded();
    void fire(runtime::WallTime endsAt);

    runtime::Clock& m_clock;
    platform::UserNotificationCenter& m_center;
    const bool m_canNotify;
    // Both present or both absent.
    std::optional<runtime::TimerId> m_timer;
    std::optional<runtime::WallTime> m_scheduledFor;
    bool m_authorizationRequested = false;
};

} // namespace wyndlark
