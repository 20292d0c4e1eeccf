#include "app/shell/updates/UpdateCoordinator.h"

#include "runtime/Log.h"
#include "runtime/MainThread.h"
#include "runtime/Spawn.h"

#include <QPointer>

namespace wyndlark {

UpdateCoordinator::UpdateCoordinator(SoftwareUpdating& updater,
                                     std::unique_ptr<PolicyFetching> fetcher,
                                     std::unique_ptr<StartIntentStoring> intents,
                                     std::optional<QString> installedBuild, runtime::Clock& clock,
                                     platform::ApplicationEvents& events, QObject* parent)
    : QObject(parent)
    , m_updater(updater)
    , m_fetcher(std::move(fetcher))
    , m_intents(std::move(intents))
    , m_installedBuild(std::move(installedBuild))
    , m_clock(clock)
    , m_events(events)
    , m_installWatchdog(*this, clock) {
    m_updater.setEvents([guard = QPointer(this)](const UpdaterEvent& event) {
        if (guard) {
            guard->handle(event);
        }
    });
}

UpdateCoordinator::~UpdateCoordinator() {
    if (m_hourly) {
        m_clock.cancel(*m_hourly);
    }
}

void UpdateCoordinator::start() {
    runtime::assertMainThread();
    if (m_started) {
        return;
    }
    m_started = true;
    // The first hourly refresh comes an hour after this one.
    scheduleRefresh();
    connect(&m_events, &platform::ApplicationEvents::didWake, this, &UpdateCoordinator::refresh,
            Qt::QueuedConnection);
    // Not a retry: an install that failed before this launch waits for a later refresh, or each
    // launch would quit for it again.
    check();
}

void UpdateCoordinator::scheduleRefresh() {
    m_hourly = m_clock.schedule(kRefreshInterval, [guard = QPointer(this)] {
        if (!guard) {
            return;
        }
        guard->scheduleRefresh();
        QMetaObject::invokeMethod(guard, &UpdateCoordinator::refresh, Qt::QueuedConnection);
    });
}

void UpdateCoordinator::refresh() {
    runtime::assertMainThread();
    if (m_installFailed) {
        setInstallFailed(false);
        if (mayInstallNow()) {
            install();
        }
    }
    check();
}

void UpdateCoordinator::check() {
    m_updater.checkInBackground();
    // Each refresh applies its own answer when it arrives, even when another is under way.
    runtime::spawn([guard = QPointer(this)]() -> QCoro::Task<void> {
        if (!guard) {
            co_return;
        }
        auto fetching = guard->m_fetcher->fetch();
        const PolicyFetching::Result result = co_await fetching;
        if (!guard) {
            co_return;
        }
        if (!result.body) {
            Log::info(QStringLiteral("updates: app-policy did not answer (") +
                      result.body.error().description() + QStringLiteral("); nothing is blocked"));
            guard->apply(std::nullopt);
            co_return;
        }
        guard->apply(AppPolicy::parse(*result.body));
    });
}

void UpdateCoordinator::apply(std::optional<AppPolicy> policy) {
    setPolicy(std::move(policy));
    if (!belowMinimum()) {
        setUpdateFailed(false);
    }
    if (belowMinimum() && !updateWaiting() && m_updater.isAvailable() && !updateFailed()) {
        // A required update is fetched without waiting for the hourly schedule.
        m_updater.checkInBackground();
    }
    if (mayInstallNow()) {
        install();
    }
}

void UpdateCoordinator::handle(const UpdaterEvent& event) {
    if (event.is<UpdateReady>()) {
        setUpdateFailed(false);
        // The updater's waiting version decides, not the event's payload.
        if (mayInstallNow()) {
            install();
        }
    } else if (const auto* finished = event.as<UpdateCycleFinished>();
               finished && !finished->foundUpdate) {
        setUpdateFailed(true);
    } else if (event.is<UpdateNotInstalled>()) {
        notInstalled();
    }
}

void UpdateCoordinator::sessionChanged(bool active) {
    if (m_sessionActive != active) {
        m_sessionActive = active;
        emit sessionActiveChanged();
    }
    if (mayInstallNow()) {
        install();
    }
}

void UpdateCoordinator::launchReconcileOwedChanged(bool owed) {
    m_launchReconcileOwed = owed;
    if (mayInstallNow()) {
        install();
    }
}

void UpdateCoordinator::install() {
    if (m_isInstalling) {
        return;
    }
    if (!m_updater.installNow()) {
        // The updater said why; the application goes on, and so does whatever the update held.
        notInstalled();
        return;
    }
    setInstalling(true);
    // The install normally ends the process; when the quit is refused, the next trigger
    // installs again once the watchdog has let go. Scheduling replaces the earlier watchdog.
    m_installWatchdog.schedule(
        kInstallWatchdog,
        [guard = QPointer(this)](runtime::CancellationToken token) -> QCoro::Task<void> {
            if (token.isCancelled()) {
                co_return;
            }
            Log::error(
                QStringLiteral("updates: the app did not quit after the install; will retry"));
            if (guard) {
                guard->setInstalling(false);
            }
            co_return;
        });
}

void UpdateCoordinator::notInstalled() {
    setInstallFailed(true);
    emit updateNotInstalled();
}

bool UpdateCoordinator::interceptStart(runtime::Seconds duration) {
    // Tried before the verdict is read: an install that does not happen holds no start back.
    if (mayInstallNow()) {
        install();
    }
    switch (verdict()) {
    case UpdateRules::StartVerdict::allowed:
        return false;
    case UpdateRules::StartVerdict::blocked:
        // The panel shows the outdated screen; nothing is kept or logged.
        return true;
    case UpdateRules::StartVerdict::waitForUpdate:
        break;
    }
    m_intents->save(StartIntent{duration, m_clock.now()});
    Log::info(QStringLiteral("updates: start of ") +
              QString::number(static_cast<qint64>(duration.count())) +
              QStringLiteral(" s waits for the update"));
    return true;
}

std::optional<runtime::Seconds> UpdateCoordinator::resumableDuration() {
    const auto held = m_intents->peek();
    const auto decision =
        held ? UpdateRules::heldStart(*held, m_sessionActive, verdict(), m_clock.now())
             : UpdateRules::HeldStart::drop;
    if (decision == UpdateRules::HeldStart::keep) {
        return std::nullopt;
    }
    // Taken even when nothing could be read: what cannot be read never resumes.
    (void)m_intents->take();
    if (decision != UpdateRules::HeldStart::resume) {
        return std::nullopt;
    }
    return held->duration;
}

bool UpdateCoordinator::belowMinimum() const {
    return UpdateRules::belowMinimum(m_policy, m_installedBuild);
}

QUrl UpdateCoordinator::downloadURL() const {
    return m_policy ? m_policy->downloadURL : AppPolicy::stableDownload();
}

UpdateRules::StartVerdict UpdateCoordinator::verdict() const {
    return UpdateRules::verdict(facts());
}

UpdateRules::Screen UpdateCoordinator::screen() const {
    return UpdateRules::screen(facts(), m_isInstalling, m_sessionActive);
}

bool UpdateCoordinator::updateWaiting() const {
    return m_updater.readyVersion().has_value() && !m_installFailed;
}

bool UpdateCoordinator::mayInstallNow() const {
    return updateWaiting() && !m_sessionActive && !m_launchReconcileOwed;
}

UpdateRules::Facts UpdateCoordinator::facts() const {
    return {updateWaiting(), belowMinimum(), m_updater.isAvailable(), updateFailed()};
}

void UpdateCoordinator::setPolicy(std::optional<AppPolicy> policy) {
    if (m_policy != policy) {
        m_policy = std::move(policy);
        emit policyChanged();
    }
}

void UpdateCoordinator::setInstalling(bool installing) {
    if (m_isInstalling != installing) {
        m_isInstalling = installing;
        emit isInstallingChanged();
    }
}

void UpdateCoordinator::setUpdateFailed(bool failed) {
    const bool before = updateFailed();
    m_updateFailed = failed;
    if (updateFailed() != before) {
        emit updateFailedChanged();
    }
}

void UpdateCoordinator::setInstallFailed(bool failed) {
    const bool before = updateFailed();
    m_installFailed = failed;
    if (updateFailed() != before) {
        emit updateFailedChanged();
    }
}

} // namespace wyndlark
