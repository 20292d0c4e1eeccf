/*
 * Stateless rules that turn the coordinator's facts into decisions: whether the installed build is
 * below the policy's minimum, whether a start runs, waits or is refused, which screen shows, and
 * whether a held start resumes, stays or is dropped.
 */
#include "app/shell/updates/UpdateRules.h"

#include "app/shell/updates/BuildNumber.h"

namespace wyndlark {

bool UpdateRules::belowMinimum(const std::optional<AppPolicy>& policy,
                               const std::optional<QString>& installedBuild) {
    // A missing policy, required build or installed build never counts as below.
    if (!policy || !policy->requiredBuild || !installedBuild) {
        return false;
    }
    const auto installed = BuildNumber::parse(*installedBuild);
    // An installed build that does not parse, such as "12a", is not below; "41" against a required
    // 42 is.
    return installed && *installed < *policy->requiredBuild;
}

UpdateRules::StartVerdict UpdateRules::verdict(const Facts& facts) {
    if (facts.updateWaiting) {
        return StartVerdict::waitForUpdate;
    }
    if (facts.belowMinimum) {
        // Below the minimum, a start can only wait when an update may still come.
        return !facts.updaterAvailable || facts.lastCheckFailed ? StartVerdict::blocked
                                                                : StartVerdict::waitForUpdate;
    }
    return StartVerdict::allowed;
}

UpdateRules::Screen UpdateRules::screen(const Facts& facts, bool installing, bool sessionActive) {
    if (installing) {
        return Screen::updating;
    }
    // A waiting update outranks the minimum check.
    if (facts.updateWaiting) {
        return sessionActive ? Screen::afterSession : Screen::updating;
    }
    if (!facts.belowMinimum) {
        return Screen::normal;
    }
    if (facts.updaterAvailable && !facts.lastCheckFailed) {
        return sessionActive ? Screen::afterSession : Screen::updating;
    }
    // No update can come: a running session keeps its normal screen, and only an idle application
    // shows as outdated.
    return sessionActive ? Screen::normal : Screen::outdated;
}

UpdateRules::HeldStart UpdateRules::heldStart(const StartIntent& intent, bool sessionActive,
                                              StartVerdict verdict, runtime::WallTime now) {
    // Dropped when its duration is not positive, it is older than kResumeMaxAge, its time lies
    // more than kResumeMaxAhead in the future, or a session already runs.
    if (intent.duration <= runtime::Seconds(0) || now - intent.requestedAt > kResumeMaxAge ||
        intent.requestedAt > now + kResumeMaxAhead || sessionActive) {
        return HeldStart::drop;
    }
    switch (verdict) {
    case StartVerdict::allowed:
        return HeldStart::resume;
    case StartVerdict::waitForUpdate:
        // The update it waits for relaunches the application, which resumes it then.
        return HeldStart::keep;
    case StartVerdict::blocked:
        break;
    }
    return HeldStart::drop;
}

} // namespace wyndlark
