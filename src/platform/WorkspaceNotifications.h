#pragma once

#include "platform/ApplicationExitWatch.h"
#include "platform/RunningApplication.h"
#include "platform/SimStateWatcher.h"

#include <QObject>
#include <QString>
#include <expected>
#include <vector>

namespace wyndlark::platform {

// The workspace's did-launch and did-terminate notifications: an application that appears in the
// workspace (<root>/sim/workspace/) is reported once through `didLaunch`, and its end once through
// `didTerminate`, both on the main thread from the event loop. The applications running when
// `start()` is called are known already: they are never reported as launched, only their end.
// An application that is gone before its launch was seen is reported neither way. Main thread.
class WorkspaceNotifications final : public QObject {
    Q_OBJECT

public:
    // `root` is the platform root (platform::root() by default).
    explicit WorkspaceNotifications(QString root = {}, QObject* parent = nullptr);
    ~WorkspaceNotifications() override;

    // Starts delivering; fails with a text for people when the workspace cannot be watched.
    [[nodiscard]] std::expected<void, QString> start();

signals:
    void didLaunch(const wyndlark::platform::RunningApplication& application);
    void didTerminate(const wyndlark::platform::RunningApplication& application);

private:
    // Takes up what runs now; `announce` says whether newcomers are reported as launched.
    void rescan(bool announce);
    void ended(const RunningApplication& application);

    QString m_root;
    SimStateWatcher m_watcher;
    ApplicationExitWatch m_exits;
    std::vector<RunningApplication> m_known;
};

} // namespace wyndlark::platform
