/*
 * Builds freeze plans from live state: it lists the running applications, finds this process and
 * the helper daemon, takes one process-table snapshot, and hands all of it to FreezePlanner.
 * lidCloseGroups works out the identifiers from the config and applies the denylist.
 * groupsWithoutDenylist takes identifiers from the caller and skips the denylist. Each call
 * gathers fresh state and keeps nothing between calls.
 */
#include "app/lid/Freezer.h"

#include "app/lid/FreezePlanner.h"
#include "app/process/ProcessTable.h"
#include "helperkit/HelperChannel.h"
#include "helperkit/HelperConstants.h"
#include "helperkit/HelperWire.h"

#include <unistd.h>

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

OwnProcesses Freezer::ownProcesses() {
    const auto helper =
        HelperChannel::listenerPid(HelperWire::socketPath(HelperConstants::machService()));
    // The helper is whichever process listens on the helper's socket. When nothing listens, the
    // helper is absent and only this process and its ancestors are kept out of the plan.
    return OwnProcesses{::getpid(), helper ? std::optional<qint32>(*helper) : std::nullopt};
}

std::vector<FreezeGroup> Freezer::lidCloseGroups(const Config& config) {
    // The applications and our own processes first, then one snapshot for the whole plan.
    const auto apps = runningApps();
    const QStringList ids = FreezePlanner::lidCloseBundleIds(config, apps, m_selfBundleId);
    const OwnProcesses own = ownProcesses();
    const auto processes = processSnapshot();
    // true applies the denylist, so even identifiers from the freeze list are dropped when
    // denylisted.
    return FreezePlanner::groups(ids, apps, processes, config, m_selfBundleId, own, true);
}

std::vector<FreezeGroup> Freezer::groupsWithoutDenylist(const QStringList& bundleIds,
                                                        const Config& config) {
    const auto apps = runningApps();
    const OwnProcesses own = ownProcesses();
    const auto processes = processSnapshot();
    // false skips only the denylist. Under the groups contract, no group still holds this process,
    // the helper or their ancestors.
    return FreezePlanner::groups(bundleIds, apps, processes, config, m_selfBundleId, own, false);
}

} // namespace wyndlark
