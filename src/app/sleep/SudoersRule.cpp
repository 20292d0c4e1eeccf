#include "app/sleep/SudoersRule.h"

#include "app/process/CancellableCommand.h"
#include "platform/PlatformRoot.h"

namespace wyndlark {

namespace {
constexpr runtime::Seconds kProbeTimeout{5.0};
}

SudoersRule::Runner SudoersRule::defaultRunner() {
    return
        [](QString exe, QStringList args) -> QCoro::Task<std::expected<ShellResult, CommandError>> {
            const CancellableCommand runner;
            auto run = runner.run(std::move(exe), std::move(args), kProbeTimeout,
                                  StopPolicy::terminateThenKill());
            co_return co_await run;
        };
}

QCoro::Task<bool> SudoersRule::isInstalled(Runner run) {
    auto probe = run(platform::path(QStringLiteral("/usr/bin/sudo")),
                     {QStringLiteral("-n"), QStringLiteral("-l"), QStringLiteral("/usr/bin/pmset"),
                      QStringLiteral("-a"), QStringLiteral("disablesleep"), QStringLiteral("0")});
    const auto result = co_await probe;
    co_return result && result->status == 0;
}

} // namespace wyndlark
