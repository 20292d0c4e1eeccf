#pragma once

#include "app/lid/Freezing.h"
#include "app/lid/OwnProcesses.h"
#include "app/process/ProcessEntry.h"
#include "app/process/RunningApp.h"

namespace wyndlark {

// The live Freezing: the workspace's running applications and the kernel's process table,
// planned by FreezePlanner. Keeps no state besides its two fields.
class Freezer final : public Freezing {
public:
    // `control` is borrowed; `selfBundleId` is this application's bundle identifier.
    Freezer(ProcessSignaling& control, QString selfBundleId);

    [[nodiscard]] static std::vector<RunningApp> runningApps();
    [[nodiscard]] static std::vector<ProcessEntry> processSnapshot();
    // This process, and the helper daemon as the process listening on its socket.
    [[nodiscard]] static OwnProcesses ownProcesses();

    [[nodiscard]] const QString& selfBundleId() const override { return m_selfBundleId; }
    [[nodiscard]] ProcessSignaling& control() override { return m_control; }
    [[nodiscard]] std::vector<FreezeGroup> lidCloseGroups(const Config& config) override;
    [[nodiscard]] std::vector<FreezeGroup> groupsWithoutDenylist(const QStringList& bundleIds,
                                                                 const Config& config) override;

private:
    ProcessSignaling& m_control;
    QString m_selfBundleId;
};

} // namespace wyndlark
