#pragma once

#include "app/shell/updates/AppPolicy.h"
#include "app/shell/updates/PolicyFetching.h"
#include "app/shell/updates/SoftwareUpdating.h"
#include "app/shell/updates/StartIntentStoring.h"
#include "app/shell/updates/UpdateRules.h"
#include "platform/ApplicationEvents.h"
#include "runtime/Clock.h"
#include "runtime/TaskSlot.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace wyndlark {

// Decides when the application updates itself and whether a session may start. An update never
// installs while a session runs: a downloaded update waits for the end of the session, and a
// start asked for while an update waits is saved, the update installs, and the start resumes
// after the relaunch. Beside the framework's own schedule it asks for the app policy; a build
// below the policy's minimum waits for an update, or, when none can come by itself, may not
// start sessions at all. An install that did not happen (its installer did not start, or refused
// after the application quit) counts as a failed update until the next refresh: the starts it
// held run, and it is tried again then, never at once. Main thread.
class UpdateCoordinator final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isInstalling READ isInstalling NOTIFY isInstallingChanged)
    Q_PROPERTY(bool updateFailed READ updateFailed NOTIFY updateFailedChanged)
    Q_PROPERTY(bool sessionActive READ sessionActive NOTIFY sessionActiveChanged)

public:
    static constexpr runtime::Seconds kRefreshInterval{3600};
    static constexpr runtime::Seconds kInstallWatchdog{60};

    // Connects to the updater's events at once.
    UpdateCoordinator(SoftwareUpdating& updater, std::unique_ptr<PolicyFetching> fetcher,
                      std::unique_ptr<StartIntentStoring> intents,
                      std::optional<QString> installedBuild, runtime::Clock& clock,
                      platform::ApplicationEvents& events, QObject* parent = nullptr);
    ~UpdateCoordinator() override;

    // Refreshes now, every hour after, and after every wake. Only the first call acts.
    void start();
    // One update check and one policy request now; overlapping refreshes are not merged. An
    // install that did not happen is tried again first.
    void refresh();
    void sessionChanged(bool active);
    // While the launch reconcile is owed a session may yet be resumed from disk: a waiting update
    // holds its install until then. Nothing else counts it as a session.
    void launchReconcileOwedChanged(bool owed);
    // Asked before every session start. False: start now. True: do not start (saved to resume
    // after the update, or refused).
    [[nodiscard]] bool interceptStart(runtime::Seconds duration);
    // After the launch reconcile, and after an install that did not happen: the duration of a
    // held start that resumes now. A held start that resumes, is too old or is refused is gone
    // afterwards; while an update waits it stays for the relaunch.
    [[nodiscard]] std::optional<runtime::Seconds> resumableDuration();

    [[nodiscard]] const std::optional<AppPolicy>& policy() const { return m_policy; }
    [[nodiscard]] bool isInstalling() const { return m_isInstalling; }
    // The last check found no update, or the last install did not happen.
    [[nodiscard]] bool updateFailed() const { return m_updateFailed || m_installFailed; }
    [[nodiscard]] bool sessionActive() const { return m_sessionActive; }
    [[nodiscard]] bool belowMinimum() const;
    [[nodiscard]] QUrl downloadURL() const;
    [[nodiscard]] UpdateRules::StartVerdict verdict() const;
    [[nodiscard]] UpdateRules::Screen screen() const;

signals:
    void policyChanged();
    void isInstallingChanged();
    void updateFailedChanged();
    void sessionActiveChanged();
    // An install did not happen: a start held for it may run now.
    void updateNotInstalled();

private:
    void handle(const UpdaterEvent& event);
    void apply(std::optional<AppPolicy> policy);
    void install();
    void notInstalled();
    // The refresh's check and policy request.
    void check();
    void scheduleRefresh();
    // An update is ready and its install has not failed since the last refresh.
    [[nodiscard]] bool updateWaiting() const;
    // An update is waiting and nothing holds its install.
    [[nodiscard]] bool mayInstallNow() const;
    [[nodiscard]] UpdateRules::Facts facts() const;
    void setPolicy(std::optional<AppPolicy> policy);
    void setInstalling(bool installing);
    void setUpdateFailed(bool failed);
    void setInstallFailed(bool failed);

    SoftwareUpdating& m_updater;
    std::unique_ptr<PolicyFetching> m_fetcher;
    std::unique_ptr<StartIntentStoring> m_intents;
    std::optional<QString> m_installedBuild;
    runtime::Clock& m_clock;
    platform::ApplicationEvents& m_events;
    std::optional<AppPolicy> m_policy;
    bool m_isInstalling = false;
    bool m_updateFailed = false;
    bool m_installFailed = false;
    bool m_sessionActive = false;
    bool m_launchReconcileOwed = false;
    bool m_started = false;
    std::optional<runtime::TimerId> m_hourly;
    runtime::TaskSlot m_installWatchdog;
};

} // namespace wyndlark
