#pragma once

#include "app/shell/updates/AppPolicy.h"
#include "app/shell/updates/StartIntent.h"
#include "runtime/Clock.h"

#include <QString>
#include <optional>

namespace wyndlark {

// The decisions of the update arrangement, over facts that the update coordinator supplies.
class UpdateRules {
public:
    UpdateRules() = delete;

    // Whether a session may start now.
    enum class StartVerdict {
        allowed,
        // An update is ready or about to be fetched: the start waits for the relaunch.
        waitForUpdate,
        // Below the required build and no update can come by itself: refused.
        blocked,
    };

    // The update state the panel shows.
    enum class Screen {
        normal,
        // An update installs when the running session ends.
        afterSession,
        // An update is installing or about to; a start asked for now follows the relaunch.
        updating,
        // Below the required build and unable to update itself: the download is offered.
        outdated,
    };

    struct Facts {
        bool updateWaiting = false;
        bool belowMinimum = false;
        bool updaterAvailable = false;
        bool lastCheckFailed = false;
    };

    // A held start is at most this old when it resumes ...
    static constexpr runtime::Seconds kResumeMaxAge{600};
    // ... and dated at most this far ahead (the clock may have been set back).
    static constexpr runtime::Seconds kResumeMaxAhead{60};

    // There is a policy with a required build, the installed build reads as a build number, and
    // it is smaller. An unreadable installed build is never below.
    [[nodiscard]] static bool belowMinimum(const std::optional<AppPolicy>& policy,
                                           const std::optional<QString>& installedBuild);
    [[nodiscard]] static StartVerdict verdict(const Facts& facts);
    [[nodiscard]] static Screen screen(const Facts& facts, bool installing, bool sessionActive);
    // What becomes of a held start when it is looked at (after the launch reconcile, after an
    // install that did not happen): resumed now, kept for the relaunch while an update waits for
    // it, or dropped (too old, dated too far ahead, no duration, a session already runs, or the
    // start is refused).
    enum class HeldStart { resume, keep, drop };
    [[nodiscard]] static HeldStart heldStart(const StartIntent& intent, bool sessionActive,
                                             StartVerdict verdict, runtime::WallTime now);
};

} // namespace wyndlark
