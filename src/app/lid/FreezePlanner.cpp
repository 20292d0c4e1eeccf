/*
 * Plans which applications to stop at lid close and which of their processes to signal. Fixed sets
 * of bundle ids and prefixes mark apps never chosen automatically, while isDenylisted holds the
 * rules that also bar ids the user listed. lidCloseBundleIds merges the user's freeze list with,
 * when freeze-all is on, automatic candidates drawn from the running regular apps. groups then
 * turns each id into a FreezeGroup by walking every running instance's process tree in one
 * process-table snapshot, skipping our own ancestry, message-carrying processes and ones already
 * stopped, and recording each pid's parent and identity so they can be checked again before the
 * signal.
 */
#include "app/lid/FreezePlanner.h"

#include "runtime/Log.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <deque>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace wyndlark {

// Function-local statics: each set is built on first use and the same object is returned to every
// later caller.
const QSet<QString>& FreezePlanner::messagingBundleIds() {
    static const QSet<QString> ids = {QStringLiteral("com.apple.MobileSMS")};
    return ids;
}

// Matched against process names in the table, not bundle ids, so these processes are skipped even
// when they turn up inside another app's tree.
const QSet<QString>& FreezePlanner::messagingProcessNames() {
    static const QSet<QString> names = {QStringLiteral("imagent"), QStringLiteral("Messages")};
    return names;
}

// These ids feed both builtInProtected and meetingAppPrefixes, so an id added here protects the id
// itself and every id that extends it after a dot.
const QSet<QString>& FreezePlanner::meetingApps() {
    static const QSet<QString> ids = {
        QStringLiteral("us.zoom.xos"),
        QStringLiteral("com.microsoft.teams2"),
        QStringLiteral("com.microsoft.teams"),
        QStringLiteral("Cisco-Systems.Spark"),
        QStringLiteral("com.cisco.washost"),
        QStringLiteral("com.cisco.webexmeetingsapp"),
        QStringLiteral("com.webex.meetingmanager"),
        QStringLiteral("com.webex.pluginagent"),
        QStringLiteral("com.electron.wispr-flow"),
        QStringLiteral("com.granola.app"),
        QStringLiteral("com.otterai.desktop"),
        QStringLiteral("com.obsproject.obs-studio"),
        QStringLiteral("com.loom.desktop"),
    };
    return ids;
}

// Only automaticCandidates consults this set, so an id in it can still be frozen when the user
// puts it on the freeze list.
const QSet<QString>& FreezePlanner::builtInProtected() {
    static const QSet<QString> ids = [] {
        QSet<QString> all = {
            QStringLiteral("com.microsoft.VSCode"),
            QStringLiteral("com.microsoft.VSCodeInsiders"),
            QStringLiteral("com.vscodium"),
            QStringLiteral("com.todesktop.230313mzl4w4u92"),
            QStringLiteral("com.exafunction.windsurf"),
            QStringLiteral("dev.zed.Zed"),
            QStringLiteral("com.google.antigravity"),
            QStringLiteral("com.google.antigravity-ide"),
            QStringLiteral("com.google.android.studio"),
            QStringLiteral("com.sublimetext.4"),
            QStringLiteral("com.sublimetext.3"),
            QStringLiteral("com.panic.Nova"),
            QStringLiteral("com.anthropic.claudefordesktop"),
            QStringLiteral("com.openai.codex"),
            QStringLiteral("com.conductor.app"),
            QStringLiteral("com.t3tools.t3code"),
            QStringLiteral("com.t3tools.t3code.reasoning"),
            QStringLiteral("dev.warp.Warp-Stable"),
            QStringLiteral("com.mitchellh.ghostty"),
            QStringLiteral("com.googlecode.iterm2"),
            QStringLiteral("org.alacritty"),
            QStringLiteral("net.kovidgoyal.kitty"),
            QStringLiteral("com.github.wez.wezterm"),
            QStringLiteral("org.tabby"),
            QStringLiteral("co.zeit.hyper"),
            QStringLiteral("company.thebrowser.Browser"),
            QStringLiteral("com.google.Chrome"),
            QStringLiteral("org.chromium.Chromium"),
            QStringLiteral("com.microsoft.edgemac"),
            QStringLiteral("com.brave.Browser"),
            QStringLiteral("com.vivaldi.Vivaldi"),
            QStringLiteral("com.operasoftware.Opera"),
            QStringLiteral("org.mozilla.firefox"),
            QStringLiteral("org.mozilla.firefoxdeveloperedition"),
            QStringLiteral("org.mozilla.nightly"),
            QStringLiteral("app.zen-browser.zen"),
            QStringLiteral("ai.perplexity.comet"),
            QStringLiteral("com.openai.atlas"),
            QStringLiteral("io.tailscale.ipn.macsys"),
            QStringLiteral("ai.elementlabs.lmstudio"),
            QStringLiteral("com.electron.ollama"),
            QStringLiteral("com.electron.dockerdesktop"),
            QStringLiteral("com.1password.1password"),
            QStringLiteral("com.bitwarden.desktop"),
            QStringLiteral("com.postgresapp.Postgres2"),
            QStringLiteral("dev.kdrag0n.MacVirt"),
        };
        all.unite(meetingApps());
        return all;
    }();
    return ids;
}

const QStringList& FreezePlanner::meetingAppPrefixes() {
    static const QStringList prefixes = [] {
        // Sorting gives the prefixes a fixed order, which iterating the QSet alone would not.
        QStringList sorted = meetingApps().values();
        // Code-point order: QString compares UTF-16 units, which order these ASCII texts alike.
        std::sort(sorted.begin(), sorted.end());
        QStringList all;
        for (const QString& id : sorted) {
            // The trailing dot makes "<id>.helper" match while a longer id that merely starts with
            // the same text does not.
            all << id + u'.';
        }
        all << QStringLiteral("us.zoom.") << QStringLiteral("com.cisco.webex.");
        return all;
    }();
    return prefixes;
}

const QStringList& FreezePlanner::builtInProtectedPrefixes() {
    // Any id beginning with one of these is protected like a built-in id, for example
    // "com.jetbrains.x" by the first prefix.
    static const QStringList prefixes =
        QStringList{QStringLiteral("com.jetbrains.")} + meetingAppPrefixes();
    return prefixes;
}

bool FreezePlanner::isDenylisted(const QString& bundleId, const Config& config,
                                 const QString& selfBundleId) {
    // Unlike builtInProtected this also overrides the freeze list, since groups applies it to
    // every id when applyDenylist is set. "com.apple." matches by prefix; config.agentList and the
    // other ids match whole ids only.
    return bundleId.startsWith(QStringLiteral("com.apple.")) ||
           messagingBundleIds().contains(bundleId) || bundleId == selfBundleId ||
           bundleId == QLatin1String(kFormerBundleId) ||
           bundleId == QStringLiteral("com.docker.docker") || config.agentList.contains(bundleId);
}

std::vector<RunningApp> FreezePlanner::automaticCandidates(const Config& config,
                                                           const std::vector<RunningApp>& apps,
                                                           const QString& selfBundleId) {
    // Freeze-all off: no automatic candidates, so only the freeze list is frozen.
    if (!config.freezeAllApps) {
        return {};
    }
    const QSet<QString> freezeList(config.freezeList.begin(), config.freezeList.end());
    QSet<QString> accepted;
    std::vector<RunningApp> candidates;
    for (const RunningApp& app : apps) {
        // Apps with any other activation policy, and apps without a bundle id, are never chosen
        // automatically.
        if (app.activationPolicy != RunningApp::ActivationPolicy::regular || !app.bundleId) {
            continue;
        }
        const QString& id = *app.bundleId;
        const bool protectedByPrefix =
            std::any_of(builtInProtectedPrefixes().begin(), builtInProtectedPrefixes().end(),
                        [&](const QString& prefix) { return id.startsWith(prefix); });
        // Ids on the freeze list are left out because lidCloseBundleIds adds them itself;
        // `accepted` keeps one record per id, the first instance seen, when several instances run.
        if (accepted.contains(id) || freezeList.contains(id) ||
            isDenylisted(id, config, selfBundleId) || builtInProtected().contains(id) ||
            protectedByPrefix) {
            continue;
        }
        accepted.insert(id);
        candidates.push_back(app);
    }
    // Names compare case-insensitively in the current locale, so "alpha" sorts before "Beta";
    // equal names fall back to plain bundle-id order, and only records equal in both keep their
    // input order.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Sorted by position, not in place: g++ 12 at -O3 warns of an uninitialised optional text
    // while stable_sort rotates the records themselves.
    std::vector<std::size_t> order(candidates.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
        const RunningApp& a = candidates[left];
        const RunningApp& b = candidates[right];
        const int byName = collator.compare(a.name, b.name);
        if (byName != 0) {
            return byName < 0;
        }
        return a.bundleId.value_or(QString()) < b.bundleId.value_or(QString());
    });
    std::vector<RunningApp> sorted;
    sorted.reserve(order.size());
    // The records are copied out in sorted order; `candidates` itself stays unsorted.
    for (const std::size_t index : order) {
        sorted.push_back(candidates[index]);
    }
    return sorted;
}

QStringList FreezePlanner::lidCloseBundleIds(const Config& config,
                                             const std::vector<RunningApp>& apps,
                                             const QString& selfBundleId) {
    // The freeze list comes first in its own order with repeats dropped, then the sorted
    // candidates; freeze list [b, a, b] with candidates [c, d] gives [b, a, c, d].
    QStringList ids;
    for (const QString& id : config.freezeList) {
        if (!ids.contains(id)) {
            ids << id;
        }
    }
    // Computed even with freeze-all off, when it is empty; the log line is written only with
    // freeze-all on and says "none" when no app qualified.
    const auto candidates = automaticCandidates(config, apps, selfBundleId);
    if (config.freezeAllApps) {
        QStringList names;
        for (const RunningApp& app : candidates) {
            names << app.name;
        }
        Log::info(QStringLiteral("freeze-all: automatic candidates: ") +
                  (names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "))));
    }
    for (const RunningApp& app : candidates) {
        // The id is present here because automaticCandidates drops apps without one.
        if (!ids.contains(*app.bundleId)) {
            ids << *app.bundleId;
        }
    }
    return ids;
}

// Breadth-first from `root`: the root, then its children, then grandchildren, each pid once,
// children in table order. Root 10 with children 11 and 12, and 13 under 11, gives [10, 11, 12,
// 13]; the root is listed even when the table lacks it.
std::vector<qint32> FreezePlanner::tree(qint32 root, const std::vector<ProcessEntry>& processes) {
    std::unordered_map<qint32, std::vector<qint32>> children;
    for (const ProcessEntry& entry : processes) {
        // The kernel's own root lists itself as its parent.
        if (entry.pid != entry.ppid) {
            children[entry.ppid].push_back(entry.pid);
        }
    }
    std::vector<qint32> result{root};
    // `seen` keeps a cycle in a table read while pids were reused from looping forever.
    std::unordered_set<qint32> seen{root};
    std::deque<qint32> queue{root};
    while (!queue.empty()) {
        const qint32 parent = queue.front();
        queue.pop_front();
        const auto found = children.find(parent);
        if (found == children.end()) {
            continue;
        }
        for (const qint32 child : found->second) {
            if (seen.insert(child).second) {
                result.push_back(child);
                queue.push_back(child);
            }
        }
    }
    return result;
}

// Walks parent links upward from `pid`, stopping at a pid missing from the table or one already
// listed; links 50 to 40, 40 to 1 and 1 to 1 give [50, 40, 1].
std::vector<qint32> FreezePlanner::ancestry(qint32 pid,
                                            const std::vector<ProcessEntry>& processes) {
    std::unordered_map<qint32, qint32> parents;
    for (const ProcessEntry& entry : processes) {
        // try_emplace keeps the first row when a pid appears twice.
        parents.try_emplace(entry.pid, entry.ppid);
    }
    std::vector<qint32> result{pid};
    std::unordered_set<qint32> seen{pid};
    for (auto parent = parents.find(pid); parent != parents.end();
         parent = parents.find(parent->second)) {
        // The kernel's own root lists itself as its parent; a table read while pids were reused
        // may even hold a cycle.
        if (!seen.insert(parent->second).second) {
            break;
        }
        result.push_back(parent->second);
    }
    return result;
}

std::vector<FreezeGroup> FreezePlanner::groups(const QStringList& bundleIds,
                                               const std::vector<RunningApp>& apps,
                                               const std::vector<ProcessEntry>& processes,
                                               const Config& config, const QString& selfBundleId,
                                               const OwnProcesses& own, bool applyDenylist) {
    // Pointers into `processes`, valid for this call; the first row of a repeated pid wins.
    std::unordered_map<qint32, const ProcessEntry*> byPid;
    for (const ProcessEntry& entry : processes) {
        byPid.try_emplace(entry.pid, &entry);
    }
    // Ours, and what we run under: a stopped terminal above us no longer reads what we write to
    // it, so our next write would block once its buffer is full; the launchd above the helper
    // daemon also starts the backstop agent. Named for the log line.
    std::unordered_map<qint32, QString> ours;
    if (own.helper) {
        for (const qint32 pid : ancestry(*own.helper, processes)) {
            ours[pid] = QStringLiteral("the helper daemon");
        }
    }
    // The application's ancestry is marked last, so a pid in both chains is logged under the
    // application's name.
    for (const qint32 pid : ancestry(own.application, processes)) {
        ours[pid] = QStringLiteral("Wyndlark");
    }
    std::vector<FreezeGroup> result;
    QSet<QString> handled;
    for (const QString& id : bundleIds) {
        // Ids are handled in the given order, each once; later repeats are ignored.
        if (handled.contains(id)) {
            continue;
        }
        handled.insert(id);
        // Applied even when applyDenylist is false, so asking for the messaging app by name still
        // plans nothing for it.
        if (messagingBundleIds().contains(id)) {
            Log::info(QStringLiteral("freeze: ") + id +
                      QStringLiteral(" carries the phone alerts, skipped"));
            continue;
        }
        if (applyDenylist && isDenylisted(id, config, selfBundleId)) {
            Log::info(QStringLiteral("freeze: ") + id +
                      QStringLiteral(" is on the denylist, skipped"));
            continue;
        }
        // Every running instance with the id is gathered; the group's display name comes from the
        // first.
        std::vector<const RunningApp*> running;
        for (const RunningApp& app : apps) {
            if (app.bundleId == id) {
                running.push_back(&app);
            }
        }
        // An id with no running app gives no group, while one whose processes are all skipped
        // still gives a group with no pids.
        if (running.empty()) {
            continue;
        }
        FreezeGroup group;
        group.bundleId = id;
        group.name = running.front()->name;
        std::unordered_set<qint32> listed;
        // Trees of several instances may overlap; `listed` keeps each pid once, in the order first
        // reached, so within a tree a parent comes before its children.
        for (const RunningApp* app : running) {
            for (const qint32 pid : tree(app->pid, processes)) {
                if (listed.contains(pid)) {
                    continue;
                }
                // A skipped pid stays out of `listed`, so a later tree reaching it skips it again;
                // its descendants are still planned, since tree() has already walked past it.
                if (const auto mine = ours.find(pid); mine != ours.end()) {
                    Log::info(QStringLiteral("freeze: pid ") + QString::number(pid) +
                              QStringLiteral(" of ") + group.name + QStringLiteral(" is ") +
                              mine->second + QStringLiteral(" or one of its ancestors; skipped"));
                    continue;
                }
                const auto row = byPid.find(pid);
                if (row != byPid.end() && messagingProcessNames().contains(row->second->name)) {
                    Log::info(QStringLiteral("freeze: pid ") + QString::number(pid) +
                              QStringLiteral(" (") + row->second->name +
                              QStringLiteral(") carries the phone alerts; skipped"));
                    continue;
                }
                if (row != byPid.end() && row->second->stopped) {
                    // Something else stopped it: never taken over, so never resumed by us.
                    Log::info(QStringLiteral("freeze: pid ") + QString::number(pid) +
                              QStringLiteral(" of ") + group.name +
                              QStringLiteral(" is already stopped, not ours; skipped"));
                    continue;
                }
                listed.insert(pid);
                group.pids.push_back(pid);
            }
        }
        // Parent and identity come from the first table row of each listed pid, so they describe
        // the process as it was read; a root pid absent from the table gets no entry.
        for (const ProcessEntry& entry : processes) {
            if (listed.contains(entry.pid) && !group.expectedParents.contains(entry.pid)) {
                group.expectedParents[entry.pid] = entry.ppid;
                group.identities[entry.pid] = entry.identity;
            }
        }
        result.push_back(std::move(group));
    }
    return result;
}

} // namespace wyndlark
