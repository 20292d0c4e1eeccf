/*
 * Wraps the update framework's controller. The constructor decides once whether a controller
 * exists, and after that the framework calls back through the delegate methods below.
 * willInstallUpdateOnQuit keeps the install block and the ready version; installNow runs that
 * block later and drops it only when the installer refuses. Events go to the handler passed to
 * setEvents. Only a not-installed report is held until a handler exists; every other event is
 * dropped when nobody listens.
 */
#include "app/shell/updates/AppUpdater.h"

#include "app/shell/updates/UpdaterSetup.h"
#include "runtime/Log.h"
#include "runtime/MainThread.h"

#include <QCoreApplication>
#include <utility>

namespace wyndlark {

AppUpdater::AppUpdater(platform::PropertyListValue::Dictionary info, QString bundlePath, bool start,
                       QObject* parent)
    : QObject(parent) {
    // When this returns early, m_controller stays null: isAvailable stays false and both check
    // methods do nothing.
    if (!start || !UpdaterSetup::isConfigured(info, bundlePath)) {
        // Unavailable for the whole run, without a word: a plain build never updates.
        return;
    }
    // The framework is given this process's identifier, narrowed from the qint64 that Qt returns
    // to pid_t.
    const auto pid = static_cast<pid_t>(QCoreApplication::applicationPid());
    m_controller = std::make_unique<platform::SoftwareUpdateController>(
        platform::SoftwareUpdateController::Options{std::move(bundlePath), std::move(info), pid},
        *this);
    // Each schedule setting is written only when the framework's current value differs, so the end
    // state is the same either way.
    if (!m_controller->automaticallyChecksForUpdates()) {
        m_controller->setAutomaticallyChecksForUpdates(true);
    }
    if (!m_controller->automaticallyDownloadsUpdates()) {
        m_controller->setAutomaticallyDownloadsUpdates(true);
    }
    // kCheckInterval is 3600 seconds, one check per hour.
    if (m_controller->updateCheckInterval() != kCheckInterval) {
        m_controller->setUpdateCheckInterval(kCheckInterval);
    }
    m_controller->startUpdater();
    // Set without emitting isAvailableChanged: this runs inside the constructor, before any
    // listener can be connected.
    m_isAvailable = true;
    Log::info(QStringLiteral("updates: ") +
              QString::fromLatin1(platform::SoftwareUpdateController::kName) +
              QStringLiteral(" is running"));
}

AppUpdater::~AppUpdater() = default;

bool AppUpdater::installNow() {
    runtime::assertMainThread();
    if (!m_installBlock) {
        return false;
    }
    // "?" appears in the log when the framework gave no version for the kept update.
    const QString version = m_readyVersion.value_or(QStringLiteral("?"));
    Log::info(QStringLiteral("updates: installing ") + version + QStringLiteral(" now"));
    // Kept: should the application not quit, or the installer not start, a later call runs it
    // again.
    if (const auto started = m_installBlock(); !started) {
        Log::error(QStringLiteral("updates: ") + version + QStringLiteral(" was not installed: ") +
                   started.error().reason);
        if (started.error().refused) {
            // It would be refused again, and said again, at every later call: it no longer waits.
            m_installBlock = nullptr;
            // Clearing the version and emitting stops the interface from offering an update that
            // could never install.
            m_readyVersion.reset();
            emit readyVersionChanged();
        }
        return false;
    }
    return true;
}

void AppUpdater::setEvents(EventHandler handler) {
    m_events = std::move(handler);
    // std::exchange empties m_unheard before the handler runs, so the held report is delivered
    // once. A later handler, or the same one set again, does not hear it. An empty handler leaves
    // the report waiting.
    if (m_events && m_unheard) {
        m_events(*std::exchange(m_unheard, std::nullopt));
    }
}

void AppUpdater::checkInBackground() {
    // A check is skipped when there is no controller or when the framework says it cannot check
    // now.
    if (m_controller && m_controller->canCheckForUpdates()) {
        m_controller->checkForUpdatesInBackground();
    }
}

void AppUpdater::checkForUpdates() {
    if (m_controller && m_controller->canCheckForUpdates()) {
        m_controller->checkForUpdates();
    }
}

bool AppUpdater::willInstallUpdateOnQuit(const platform::UpdateItem& item,
                                         platform::ImmediateInstall installImmediately) {
    runtime::assertMainThread();
    // A newer downloaded update replaces the kept block, so installNow always runs the latest one.
    m_installBlock = std::move(installImmediately);
    // Only a different version notifies; the block itself is replaced in every case.
    if (m_readyVersion != item.displayVersion) {
        m_readyVersion = item.displayVersion;
        emit readyVersionChanged();
    }
    Log::info(QStringLiteral("updates: ") + item.displayVersion +
              QStringLiteral(" is downloaded and waits for its moment"));
    emitEvent(UpdateReady{item.displayVersion});
    return true;
}

void AppUpdater::didFinishUpdateCycle(const std::optional<QString>& error) {
    runtime::assertMainThread();
    // An update turned away (a signature that does not hold, another signer) would otherwise
    // leave no trace of why none arrives.
    if (error) {
        Log::error(QStringLiteral("updates: ") + *error);
    }
    // Whether an update waits now, not what this cycle found.
    emitEvent(UpdateCycleFinished{m_readyVersion.has_value()});
}

void AppUpdater::updateWasNotInstalled(const platform::UpdateItem& item, const QString& reason) {
    runtime::assertMainThread();
    // An update the installer could not read has no version on record.
    Log::error(
        QStringLiteral("updates: ") +
        (item.displayVersion.isEmpty() ? QStringLiteral("the update") : item.displayVersion) +
        QStringLiteral(" was not installed: ") + reason);
    // Unlike other events, this one is stored when no handler is set. Only the latest is kept, so
    // an earlier unheard report is overwritten.
    const UpdaterEvent event = UpdateNotInstalled{item.displayVersion};
    if (m_events) {
        m_events(event);
    } else {
        m_unheard = event;
    }
}

void AppUpdater::willHandleShowingUpdate(const platform::UpdateItem& item, bool userInitiated) {
    // Only a scheduled showing records a pending version; a check the user started leaves the
    // value as it was.
    if (!userInitiated) {
        setPendingVersion(item.displayVersion);
    }
}

void AppUpdater::didReceiveUserAttention() {
    setPendingVersion(std::nullopt);
}

void AppUpdater::willFinishUpdateSession() {
    setPendingVersion(std::nullopt);
}

void AppUpdater::setPendingVersion(std::optional<QString> version) {
    // Comparing first means pendingVersionChanged fires only on a real change: clearing an already
    // empty value twice notifies nothing.
    if (m_pendingVersion != version) {
        m_pendingVersion = std::move(version);
        emit pendingVersionChanged();
    }
}

void AppUpdater::emitEvent(const UpdaterEvent& event) const {
    // With no handler the event is simply dropped, unlike the not-installed report held in
    // m_unheard.
    if (m_events) {
        m_events(event);
    }
}

} // namespace wyndlark
