#pragma once

#include "app/keychain/HotspotSecretStore.h"
#include "app/shell/application/LaunchWindows.h"
#include "app/shell/application/QuitHandshake.h"
#include "app/shell/application/UpdateSessionFeed.h"
#include "app/shell/composition/CompositionRoot.h"
#include "app/shell/login/LoginItem.h"
#include "app/shell/notifications/SystemNotificationPermission.h"
#include "app/shell/setup/SetupAssistant.h"
#include "app/shell/status/StatusSource.h"
#include "app/shell/updates/AppUpdater.h"
#include "app/shell/updates/UpdateCoordinator.h"
#include "app/shell/views/ShellViews.h"
#include "platform/ApplicationEvents.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace wyndlark {

// The top of the application: owns every long-lived object, runs the launch sequence (launch at
// login, setup assistant, views, update timing, helper refresh, first-run windows, launch
// reconcile, a start held for an update) and answers every request to terminate by ending the
// session first. The update coordinator hears a session as running while one runs or while the
// launch reconcile is still owed, since a session on disk may be resumed by it: an update must
// not install and quit over it. Main thread.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    // Ends the event loop with the given status.
    using Exit = std::function<void(int)>;

    // Builds every long-lived object; `views` makes the status item and the windows.
    AppDelegate(ShellViews& views, Exit exit, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Before launching finishes: notifications presented while the application is active.
    void applicationWillFinishLaunching();
    // The launch sequence; its two tasks run on after it returns.
    void applicationDidFinishLaunching();
    // Every request to terminate comes here.
    [[nodiscard]] TerminateReply applicationShouldTerminate();
    // A request to terminate (a signal, the updater): asks, and ends the loop when told to.
    void requestTermination();
    // The application became active.
    void applicationDidBecomeActive();

    // The launch's two tasks, the hub's start-up probe and any refresh of the setup assistant (the
    // setup window starts one each time it shows) have finished. A quit may come before they do;
    // the process waits for them after the event loop, so that no task is left suspended when it
    // ends.
    [[nodiscard]] bool launchTasksDone() {
        return m_launchTasks == 0 && m_root.hub().startupProbeDone() &&
               (!m_setup || !m_setup->isRefreshing());
    }
    [[nodiscard]] SessionManager& manager() { return m_root.manager(); }
    [[nodiscard]] UpdateCoordinator& updates() { return *m_updates; }

private:
    [[nodiscard]] QCoro::Task<void> helperAndFirstRun();
    [[nodiscard]] QCoro::Task<void> reconcileThenResume();
    // Resumes a start held for an update, once the launch reconcile has run and is no longer
    // owed; asked again after every install that did not happen.
    [[nodiscard]] QCoro::Task<void> resumeHeldStart();
    void enableLoginItem();
    // Publishes `config` and writes it to config.json, unless the unusable file is still there.
    void saveConfig(Config config, const QString& failure);
    void reply(bool terminate);

    Exit m_exit;
    std::unique_ptr<LoginItem> m_loginItem;
    CompositionRoot m_root;
    std::unique_ptr<HotspotSecretStore> m_secrets;
    std::unique_ptr<StatusSource> m_status;
    AppUpdater m_updater;
    std::unique_ptr<UpdateCoordinator> m_updates;
    SystemNotificationPermission m_notificationPermission;
    std::unique_ptr<SetupAssistant> m_setup;
    ShellViews& m_views;
    ShellViewSet m_shown;
    std::optional<LaunchWindows> m_launchWindows;
    std::unique_ptr<UpdateSessionFeed> m_sessionFeed;
    QuitHandshake m_quit;
    bool m_reconciled = false;
    int m_launchTasks = 0;
};

} // namespace wyndlark
