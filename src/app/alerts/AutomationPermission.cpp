/*
 * Maps the system's Automation answer for controlling Messages onto AutomationStatus. Only a
 * process-not-found answer leads further: if Messages is installed, a detached thread launches it
 * hidden and sets a shared Signal when the launch call returns. The caller waits for that signal
 * with a timeout, pauses, and asks the system a second time. The Signal is held through shared_ptr
 * so the launch thread can still set it after the waiter has timed out and returned.
 */
#include "app/alerts/AutomationPermission.h"

#include "platform/AutomationTarget.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace wyndlark {

namespace {

using platform::AutomationTarget;

// The bundle identifier used by the permission query, the location lookup and the hidden launch.
const QString kMessages = QStringLiteral("com.apple.MobileSMS");

// A one-shot signal the launch may give after its waiter has gone.
struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    bool given = false;
};

} // namespace

const QString& AutomationPermission::settingsUrl() {
    static const QString url = QStringLiteral(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation");
    return url;
}

AutomationStatus AutomationPermission::check(bool ask) {
    switch (AutomationTarget::determinePermission(kMessages, ask)) {
    case AutomationTarget::kNoError:
        return AutomationStatus::granted;
    case AutomationTarget::kWouldRequireConsent:
        return AutomationStatus::notDetermined;
    case AutomationTarget::kNotPermitted:
        return AutomationStatus::denied;
    case AutomationTarget::kProcessNotFound:
        // Only this answer goes on to the launch path; any answer not listed above maps to unknown
        // at once.
        break;
    default:
        return AutomationStatus::unknown;
    }
    // With no location to launch from, no second query is made.
    if (!AutomationTarget::applicationLocation(kMessages)) {
        return AutomationStatus::targetNotRunning;
    }
    // Both the thread and this frame own the Signal, so whichever finishes last frees it.
    const auto launched = std::make_shared<Signal>();
    std::thread([launched] {
        (void)AutomationTarget::openHidden(kMessages);
        std::lock_guard lock(launched->mutex);
        launched->given = true;
        launched->changed.notify_all();
    }).detach();
    {
        std::unique_lock lock(launched->mutex);
        // The predicate covers a signal given before the wait starts and spurious wakeups; on
        // timeout the code goes on anyway.
        launched->changed.wait_for(lock, std::chrono::seconds(5), [&] { return launched->given; });
    }
    // The pause happens whether the wait ended by signal or by timeout.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    switch (AutomationTarget::determinePermission(kMessages, ask)) {
    case AutomationTarget::kNoError:
        return AutomationStatus::granted;
    case AutomationTarget::kWouldRequireConsent:
        return AutomationStatus::notDetermined;
    case AutomationTarget::kNotPermitted:
        return AutomationStatus::denied;
    case AutomationTarget::kProcessNotFound:
        // Still not found after a launch attempt counts as not running, with no further launch.
        return AutomationStatus::targetNotRunning;
    default:
        return AutomationStatus::unknown;
    }
}

} // namespace wyndlark
