#pragma once

#include "app/lid/FreezeGroup.h"
#include "app/lid/OwnProcesses.h"
#include "app/process/ProcessEntry.h"
#include "app/process/RunningApp.h"
#include "app/state/Config.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace wyndlark {

// Decides what may be stopped at lid close, and gathers what each stop needs, from a list of
// running applications and one snapshot of the process table. Sends no signal. Applications that
// must never stop are kept out in two layers: the denylist applies to every identifier, those the
// user listed included; the built-in protected lists (editors, agents, terminals, browsers, local
// infrastructure, meeting and recording apps) only to the automatic candidates of "freeze every
// other app". Whatever is asked for, this application, its helper daemon and the processes above
// them are never stopped: one of them may run inside a listed application (a terminal). Pure,
// apart from its log lines; any thread.
class FreezePlanner {
public:
    FreezePlanner() = delete;

    [[nodiscard]] static const QSet<QString>& messagingBundleIds();
    [[nodiscard]] static const QSet<QString>& messagingProcessNames();
    [[nodiscard]] static const QSet<QString>& meetingApps();
    [[nodiscard]] static const QSet<QString>& builtInProtected();
    [[nodiscard]] static const QStringList& meetingAppPrefixes();
    [[nodiscard]] static const QStringList& builtInProtectedPrefixes();
    // An earlier bundle identifier of this application.
    static constexpr const char* kFormerBundleId = "app.wyndlark.mac";

    // Whether `bundleId` must never be stopped, whoever asks for it.
    [[nodiscard]] static bool isDenylisted(const QString& bundleId, const Config& config,
                                           const QString& selfBundleId);

    // The applications that "freeze every other app" would stop; empty while it is off.
    [[nodiscard]] static std::vector<RunningApp>
    automaticCandidates(const Config& config, const std::vector<RunningApp>& apps,
                        const QString& selfBundleId);
    // The identifiers to freeze at lid close: the freeze list, then the automatic candidates.
    [[nodiscard]] static QStringList lidCloseBundleIds(const Config& config,
                                                       const std::vector<RunningApp>& apps,
                                                       const QString& selfBundleId);
    // `root` followed by all its descendants, breadth first, each once.
    [[nodiscard]] static std::vector<qint32> tree(qint32 root,
                                                  const std::vector<ProcessEntry>& processes);
    // `pid` followed by its parent, its parent's parent and so on, as far as the snapshot shows
    // them, each once.
    [[nodiscard]] static std::vector<qint32> ancestry(qint32 pid,
                                                      const std::vector<ProcessEntry>& processes);
    // One group per identifier that runs and may be stopped, in the order given; no group holds
    // `own` or an ancestor of it.
    [[nodiscard]] static std::vector<FreezeGroup>
    groups(const QStringList& bundleIds, const std::vector<RunningApp>& apps,
           const std::vector<ProcessEntry>& processes, const Config& config,
           const QString& selfBundleId, const OwnProcesses& own, bool applyDenylist);
};

} // namespace wyndlark
