#include "app/lid/Freezer.h"

#include "app/lid/FreezePlanner.h"
#include "app/process/ProcessTable.h"

namespace wyndlark {

Freezer::Freezer(ProcessSignaling& control, QString selfBundleId)
    : m_control(control)
    , m_selfBundleId(std::move(selfBundleId)) {}

std::vector<RunningApp> Freezer::runningApps() {
    return RunningApp::running();
}

std::vector<ProcessEntry> Freezer::processSnapshot() {
    return ProcessTable::snapshot();
}

std::vector<FreezeGroup> Freezer::lidCloseGroups(const Config& config) {
    // The applications first, then one snapshot for the whole plan.
    const auto apps = runningApps();
    const QStringList ids = FreezePlanner::lidCloseBundleIds(config, apps, m_selfBundleId);
    const auto processes = processSnapshot();
    return FreezePlanner::groups(ids, apps, processes, config, m_selfBundleId, true);
}

std::vector<FreezeGroup> Freezer::groupsWithoutDenylist(const QStringList& bundleIds,
                                                        const Config& config) {
    const auto apps = runningApps();
    const auto processes = processSnapshot();
    return FreezePlanner::groups(bundleIds, apps, processes, config, m_selfBundleId, false);
}

} // namespace wyndlark
