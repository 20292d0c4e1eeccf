/*
 * Probes for the pmset sudoers rule by asking sudo to list one privileged command without running
 * it.
 */
#include "app/sleep/SudoersRule.h"

#include "platform/PlatformRoot.h"
#include "runtime/Clock.h"

namespace wyndlark {

namespace {
constexpr runtime::Seconds kProbeTimeout{5.0};
}

QCoro::Task<bool> SudoersRule::isInstalled(const CommandRunning& runner) {
    auto probe =
        runner.run(platform::path(QStringLiteral("/usr/bin/sudo")),
                   {QStringLiteral("-n"), QStringLiteral("-l"), QStringLiteral("/usr/bin/pmset"),
                    QStringLiteral("-a"), QStringLiteral("disablesleep"), QStringLiteral("0")},
                   kProbeTimeout, StopPolicy::terminateThenKill(), std::nullopt, {});
    const auto result = co_await probe;
    // A runner error, such as a launch failure or the time-out, gives false, and so does any
    // non-zero exit.
    co_return result && result->status == 0;
}

} // namespace wyndlark
