#pragma once

#include "app/apps/BrowserProcessControlling.h"
#include "app/process/CommandError.h"
#include "app/process/ShellResult.h"

#include <functional>

namespace wyndlark {

// The live BrowserProcessControlling: the workspace's running applications, the kernel's
// process information, and "/usr/bin/open". Main thread.
class WorkspaceBrowserProcesses final : public BrowserProcessControlling {
public:
    using CommandRunner = std::function<QCoro::Task<std::expected<ShellResult, CommandError>>(
        QString exe, QStringList args, runtime::Seconds timeout)>;

    static constexpr runtime::Seconds kOpenTimeout{15};
    static constexpr runtime::Seconds kPollInterval{0.25};

    // `runner` runs open; the ordinary command runner by default.
    explicit WorkspaceBrowserProcesses(runtime::Clock& clock, CommandRunner runner = {});

    [[nodiscard]] std::vector<BrowserInstance> runningInstances(const QString& bundleId) override;
    [[nodiscard]] bool isStillRunning(const BrowserInstance& instance) override;
    [[nodiscard]] QCoro::Task<bool> terminateAndWait(std::vector<BrowserInstance> instances,
                                                     runtime::Seconds timeout) override;
    [[nodiscard]] QCoro::Task<std::expected<void, BrowserProcessError>>
    launch(QString bundleId, QStringList arguments) override;
    [[nodiscard]] QCoro::Task<std::optional<bool>>
    waitUntilRunning(QString bundleId, runtime::Seconds timeout,
                     runtime::CancellationToken cancel) override;

    // True when the application has not terminated, an identity was recorded, and the pid's
    // process now has that very identity.
    [[nodiscard]] static bool isRunning(bool terminated,
                                        const std::optional<ProcessIdentity>& recorded, qint32 pid);

private:
    runtime::Clock& m_clock;
    CommandRunner m_runner;
};

} // namespace wyndlark
