/*
 * Runs the simulated update cycle. `startUpdater` sweeps leftovers and reads the last install
 * outcome once, then schedules automatic checks on the clock. `check` reads the feed and picks the
 * newest item. It either offers that item to the delegate, or stages it off the main thread and
 * hands the delegate a closure that installs it on quit. `install` launches the detached installer
 * and terminates the application. `m_checking` keeps cycles from overlapping, `m_refused` holds
 * the version and build the installer refused so checks skip them, and `m_scheduled` holds the
 * pending timer.
 */
#include "platform/SoftwareUpdateController.h"

#include "platform/ApplicationEvents.h"
#include "platform/BundleInfo.h"
#include "platform/InstallTarget.h"
#include "platform/KernelProcess.h"
#include "platform/PlatformRoot.h"
#include "platform/UpdateLeftovers.h"
#include "platform/UpdateStaging.h"
#include "runtime/Spawn.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace wyndlark::platform {

SoftwareUpdateController::SoftwareUpdateController(Options options,
                                                   SoftwareUpdaterDelegate& delegate,
                                                   runtime::Clock& clock)
    : m_options(std::move(options))
    , m_delegate(delegate)
    , m_clock(clock) {}

// Cancelling keeps the clock from holding a callback for a controller that no longer exists.
SoftwareUpdateController::~SoftwareUpdateController() {
    if (m_scheduled) {
        m_clock.cancel(*m_scheduled);
    }
}

// Each setter cancels any pending check and schedules a fresh one with the current settings.
void SoftwareUpdateController::setAutomaticallyChecksForUpdates(bool on) {
    m_automaticChecks = on;
    schedule();
}

void SoftwareUpdateController::setUpdateCheckInterval(runtime::Seconds interval) {
    m_interval = interval;
    schedule();
}

void SoftwareUpdateController::startUpdater() {
    // Only the first call sweeps and reads the log; later calls only reschedule.
    if (!m_started) {
        sweepLeftovers();
        readLastInstall();
    }
    m_started = true;
    schedule();
}

void SoftwareUpdateController::sweepLeftovers() const {
    // The task captures copies and never touches the controller. The sweep runs off the main
    // thread, and nothing waits for its result.
    runtime::spawn(
        [bundle = m_options.bundle, staging = m_feed.folder() + QStringLiteral("/staged"),
         installer = platform::path(QString::fromLatin1(kInstallerPath))]() -> QCoro::Task<void> {
            auto sweeping =
                runtime::offMainThread([=] { UpdateLeftovers::sweep(bundle, staging, installer); });
            co_await sweeping;
        });
}

void SoftwareUpdateController::readLastInstall() {
    QFile log(m_feed.installLog());
    if (!log.open(QIODevice::ReadOnly)) {
        return;
    }
    // `trimmed` drops the final newline, so `lastIndexOf` finds the break before the last line.
    // With a single line it returns -1, and `mid(0)` takes the whole text.
    const QByteArray lines = log.readAll().trimmed();
    const QJsonObject last =
        QJsonDocument::fromJson(lines.mid(lines.lastIndexOf('\n') + 1)).object();
    const QString outcome = last.value(QStringLiteral("outcome")).toString();
    // A successful install needs no report.
    if (outcome.startsWith(QStringLiteral("installed"))) {
        return;
    }
    // `canonicalFilePath` is empty when the bundle does not exist, which rules out matching the
    // refusal.
    const QString here = QFileInfo(m_options.bundle).canonicalFilePath();
    if (outcome.startsWith(QStringLiteral("refused: ")) && !here.isEmpty() &&
        last.value(QStringLiteral("bundle")).toString() == here) {
        // Whichever process it relaunched: the installer would refuse it here again.
        m_refused.emplace(last.value(QStringLiteral("toVersion")).toString(),
                          last.value(QStringLiteral("toBuild")).toString());
    }
    // Only the installer that relaunched this very process speaks to it, and only once: a later
    // process with the same pid (after a reboot, or once the pids wrap) started at another time.
    const auto self = m_options.applicationPid > 0
                          ? KernelProcess::read(m_options.applicationPid)
                          : std::expected<KernelProcess, int>(std::unexpected(ESRCH));
    const QString boot = KernelProcess::bootId();
    // A missing or non-numeric `startTicks` reads as -1 and never equals a real start tick, and an
    // unknown boot id also ends here.
    if (!self || boot.isEmpty() ||
        last.value(QStringLiteral("pid")).toInteger() != m_options.applicationPid ||
        last.value(QStringLiteral("bootId")).toString() != boot ||
        last.value(QStringLiteral("startTicks")).toInteger(-1) !=
            static_cast<qint64>(self->startTicks)) {
        return;
    }
    // "refused: why" or "failed: why".
    m_delegate.updateWasNotInstalled(UpdateItem{last.value(QStringLiteral("toVersion")).toString(),
                                                last.value(QStringLiteral("toBuild")).toString()},
                                     outcome.section(QStringLiteral(": "), 1));
}

bool SoftwareUpdateController::canCheckForUpdates() const {
    // Checks are possible only once started and while no other check is running.
    return m_started && !m_checking;
}

void SoftwareUpdateController::checkForUpdatesInBackground() {
    check(false);
}

void SoftwareUpdateController::checkForUpdates() {
    check(true);
}

void SoftwareUpdateController::schedule() {
    if (m_scheduled) {
        m_clock.cancel(*m_scheduled);
        m_scheduled.reset();
    }
    if (!m_started || !m_automaticChecks) {
        return;
    }
    // The callback does nothing once the controller is gone. It clears `m_scheduled` because the
    // timer has fired, then checks if it can and schedules again, so checks repeat each interval.
    // A check still running when the timer fires makes that turn be skipped rather than queued.
    m_scheduled = m_clock.schedule(m_interval, [guard = QPointer(this)] {
        if (guard) {
            guard->m_scheduled.reset();
            if (guard->canCheckForUpdates()) {
                guard->checkForUpdatesInBackground();
            }
            guard->schedule();
        }
    });
}

void SoftwareUpdateController::check(bool userInitiated) {
    if (!canCheckForUpdates()) {
        return;
    }
    m_checking = true;
    // Returning with `m_checking` still set makes every later check, scheduled or by the user,
    // return at once.
    if (const auto faults = m_feed.faults(); faults && faults->hang) {
        // A check that never ends: the next one waits for it forever.
        return;
    }
    const auto items = m_feed.items();
    if (!items) {
        finishCycle(items.error());
        return;
    }
    const QString running = BundleInfo::string(m_options.info, QStringLiteral("CFBundleVersion"));
    // The newest item is chosen relative to the running `CFBundleVersion`, and no newer item ends
    // the cycle without error.
    const auto newest = UpdateFeed::newest(*items, running);
    if (!newest ||
        (m_refused && m_refused->first == newest->version && m_refused->second == newest->build)) {
        finishCycle(std::nullopt);
        return;
    }
    const UpdateItem offered{newest->version, newest->build};
    // A check the user started always goes through the interface, even when automatic downloads
    // are on.
    if (userInitiated || !m_automaticDownloads) {
        // Offered through the interface; the user decides there.
        m_delegate.willHandleShowingUpdate(offered, userInitiated);
        finishCycle(std::nullopt);
        return;
    }
    const QByteArray key =
        BundleInfo::string(m_options.info, QString::fromLatin1(kPublicKeyKey)).toUtf8();
    // The task captures its own copy of the feed, item and bundle, so staging off the main thread
    // never reads the controller.
    runtime::spawn([guard = QPointer(this), feed = m_feed, item = *newest, offered,
                    bundle = m_options.bundle, key]() -> QCoro::Task<void> {
        auto staging =
            runtime::offMainThread([=] { return UpdateStaging::stage(feed, item, bundle, key); });
        const auto staged = co_await staging;
        // If the controller was destroyed during staging, the cycle is never finished or reported.
        if (!guard) {
            co_return;
        }
        if (!staged) {
            guard->finishCycle(staged.error());
            co_return;
        }
        // The closure runs only when the application quits and gives a failure if the controller
        // is gone by then.
        guard->m_delegate.willInstallUpdateOnQuit(
            offered,
            [guard, path = staged->bundle, offered]() -> std::expected<void, InstallFailure> {
                if (!guard) {
                    return std::unexpected(
                        InstallFailure{QStringLiteral("the update framework has stopped")});
                }
                return guard->install(path, offered);
            });
        // The cycle ends once the install is arranged for quit, before anything is installed.
        guard->finishCycle(std::nullopt);
    });
}

// `m_checking` is cleared before the delegate is told, so the delegate's callback can start
// another check.
void SoftwareUpdateController::finishCycle(const std::optional<QString>& error) {
    m_checking = false;
    m_delegate.didFinishUpdateCycle(error);
}

std::expected<void, InstallFailure> SoftwareUpdateController::install(const QString& staged,
                                                                      const UpdateItem& item) {
    // The installer would refuse it once the application had quit, and relaunch it: a quit for
    // nothing, which each later attempt would repeat.
    if (auto refused = InstallTarget::refusal(m_options.bundle, platform::root())) {
        // Remembering the item makes later checks skip it instead of offering it again.
        m_refused.emplace(item.displayVersion, item.build);
        return std::unexpected(InstallFailure{std::move(*refused), true});
    }
    const QString installer = platform::path(QString::fromLatin1(kInstallerPath));
    QProcess process;
    process.setProgram(installer);
    // The installer is run as: --bundle <bundle> --update <staged> --pid <pid>.
    process.setArguments({QStringLiteral("--bundle"), m_options.bundle, QStringLiteral("--update"),
                          staged, QStringLiteral("--pid"),
                          QString::number(m_options.applicationPid)});
    // Detached: the installer outlives the application it replaces. Without it nothing would
    // install and nothing would relaunch, so the application is asked to quit only once it runs.
    if (!process.startDetached()) {
        return std::unexpected(InstallFailure{QStringLiteral("the installer ") + installer +
                                              QStringLiteral(" did not start (") +
                                              process.errorString() + u')'});
    }
    // Termination comes only after the installer has started.
    ApplicationEvents::shared().terminate();
    return {};
}

} // namespace wyndlark::platform
