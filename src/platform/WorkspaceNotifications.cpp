/*
 * Turns changes to the workspace's running.json into launch notices, and the exits that
 * ApplicationExitWatch reports into end notices. m_known holds each application already seen,
 * matched by pid, start ticks and boot id, so a rescan announces only newcomers and hands each of
 * them to m_exits once; an end removes it from m_known again.
 */
#include "platform/WorkspaceNotifications.h"

#include "platform/PlatformRoot.h"
#include "platform/SimState.h"
#include "platform/Workspace.h"
#include "runtime/MainThread.h"

#include <algorithm>

namespace wyndlark::platform {

namespace {

// The same process: a pid alone may come to name a later one.
bool sameProcess(const RunningApplication& one, const RunningApplication& other) {
    return one.pid == other.pid && one.startTicks == other.startTicks && one.bootId == other.bootId;
}

} // namespace

WorkspaceNotifications::WorkspaceNotifications(QString root, QObject* parent)
    : QObject(parent)
    , m_root(root.isEmpty() ? platform::root() : std::move(root))
    , m_watcher(SimState(QString::fromLatin1(Workspace::kConcern), m_root)) {
    connect(&m_watcher, &SimStateWatcher::changed, this, [this](const QString& name) {
        // Only the running document triggers a rescan; changes to other files of the workspace
        // concern are ignored.
        if (name == QLatin1String(Workspace::kRunningDocument)) {
            rescan(true);
        }
    });
    connect(&m_exits, &ApplicationExitWatch::terminated, this, &WorkspaceNotifications::ended);
}

WorkspaceNotifications::~WorkspaceNotifications() = default;

std::expected<void, QString> WorkspaceNotifications::start() {
    runtime::assertMainThread();
    if (m_watcher.isWatching()) {
        return {};
    }
    if (auto started = m_watcher.start(); !started) {
        return started;
    }
    // Scanned only after the watcher runs: an application registered in between still raises a
    // change and is announced, instead of slipping between the scan and the watch.
    rescan(false);
    return {};
}

void WorkspaceNotifications::rescan(bool announce) {
    // A workspace that cannot be read for a moment lists nobody new; ends come from the processes
    // themselves, not from the document.
    for (const auto& application : Workspace::runningApplications(m_root)) {
        const bool known = std::ranges::any_of(m_known, [&](const RunningApplication& seen) {
            return sameProcess(seen, application);
        });
        if (known) {
            continue;
        }
        m_known.push_back(application);
        m_exits.watch(application);
        if (announce) {
            emit didLaunch(application);
        }
    }
}

void WorkspaceNotifications::ended(const RunningApplication& application) {
    std::erase_if(m_known,
                  [&](const RunningApplication& seen) { return sameProcess(seen, application); });
    emit didTerminate(application);
}

} // namespace wyndlark::platform
