#include "app/shell/updates/UpdateRules.h"

#include "app/shell/updates/BuildNumber.h"

namespace wyndlark {

bool UpdateRules::belowMinimum(const std::optional<AppPolicy>& policy,
                               const std::optional<QString>& installedBuild) {
    if (!policy || !policy->requiredBuild || !installedBuild) {
        return false;
    }
    const auto installed = BuildNumber::parse(*installedBuild);
    return installed && *installed < *policy->requiredBuild;
}

UpdateRules::StartVerdict UpdateRules::verdict(const Facts& facts) {
    if (facts.updateWaiting) {
        return StartVerdict::waitForUpdate;
    }
    if (facts.belowMinimum) {
        return !facts.updaterAvailable || facts.lastCheckFailed ? StartVerdict::blocked
                                                                : StartVerdict::waitForUpdate;
    }
    return StartVerdict::allowed;
}

UpdateRules::Screen UpdateRules::screen(const Facts& facts, bool installing, bool sessionActive) {
    if (installing) {
        return Screen::updating;
    }
    if (facts.updateWaiting) {
        return sessionActive ? Screen::afterSession : Screen::updating;
    }
    if (!facts.belowMinimum) {
        return Screen::normal;
    }
    if (facts.updaterAvailable && !facts.lastCheckFailed) {
        return sessionActive ? Screen::afterSession : Screen::updating;
    }
    return sessionActive ? Screen::normal : Screen::outdated;
}

std::optional<runtime::Seconds> UpdateRules::resumable(const std::optional<StartIntent>& intent,
                                                       bool sessionActive, StartVerdict verdict,
                                                       runtime::WallTime now) {
    if (!intent || sessionActive || verdict != StartVerdict::allowed ||
        intent->duration <= runtime::Seconds(0) || now - intent->requestedAt > kResumeMaxAge ||
        intent->requestedAt > now + kResumeMaxAhead) {
        return std::nullopt;
    }
    return intent->duration;
}

} // namespace wyndlark
