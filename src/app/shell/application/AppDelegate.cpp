/*
 * Drives the application from launch to exit. The constructor builds the composition root and the
 * objects around it. applicationDidFinishLaunching wires setup, views, update checks and session
 * signals, then spawns two detached tasks: one refreshes the helper and shows first-run windows,
 * the other reconciles the session and resumes a start held for an update. Each coroutine copies a
 * QPointer guard and stops after an await if the delegate is gone. Termination goes through the
 * quit handshake, which ends the session and later calls reply to close the windows and exit.
 */
#include "app/shell/application/AppDelegate.h"

#include "app/keychain/KeychainHotspotSecretStore.h"
#include "app/keychain/KeychainStore.h"
#include "app/shell/bundle/AppBuild.h"
#include "app/shell/login/InstallIdentity.h"
#include "app/shell/login/SMAppServiceLoginItem.h"
#include "app/shell/notifications/ForegroundNotifications.h"
#include "app/shell/notifications/Notifier.h"
#include "app/shell/setup/SetupLogic.h"
#include "app/shell/status/LiveStatusSource.h"
#include "app/shell/updates/DefaultsStartIntentStore.h"
#include "app/shell/updates/LivePolicyFetcher.h"
#include "app/sleep/HelperAutoRegister.h"
#include "app/sleep/HelperRefresh.h"
#include "app/sleep/SudoersRule.h"
#include "helperkit/HelperConstants.h"
#include "platform/MainBundle.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotificationCenter.h"
#include "runtime/Log.h"
#include "runtime/Spawn.h"

#include <QPointer>
#include <QProcessEnvironment>

namespace wyndlark {

namespace {

const QString kPendingStartIntent = QStringLiteral("pendingStartIntent");

} // namespace

// Members are initialized in declaration order, so m_loginItem is built before m_root. The lambdas
// capturing this read m_root's config only when they are called, not here.
AppDelegate::AppDelegate(ShellViews& views, Exit exit, QObject* parent)
    : QObject(parent)
    , m_exit(std::move(exit))
    // Before the composition root, as the system's own login item service is read first.
    , m_loginItem(std::make_unique<LoginItem>(std::make_unique<SMAppServiceLoginItem>(),
                                              InstallIdentity::live()))
    , m_root(Paths::fromEnvironment(QProcessEnvironment::systemEnvironment()))
    , m_secrets(std::make_unique<KeychainHotspotSecretStore>(
          std::make_shared<KeychainStore>(), KeychainQueue::shared(),
          [this] { return m_root.manager().config().hotspotSSID; }))
    , m_status(std::make_unique<LiveStatusSource>(m_root.hub()))
    , m_updater(platform::MainBundle::infoDictionary().value_or(
                    platform::PropertyListValue::Dictionary{}),
                platform::MainBundle::path(), true)
    , m_updates(std::make_unique<UpdateCoordinator>(
          m_updater, std::make_unique<LivePolicyFetcher>(),
          std::make_unique<DefaultsStartIntentStore>(platform::UserDefaults::standard(),
                                                     kPendingStartIntent),
          AppBuild::current().build, m_root.clock(), platform::ApplicationEvents::shared()))
    , m_notificationPermission(platform::UserNotificationCenter::current())
    , m_views(views)
    , m_quit([this] { return m_root.manager().end(EndReason::quit); },
             [this](bool terminate) { reply(terminate); }) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationWillFinishLaunching() {
    // Outside an app bundle, no notification delegate is set.
    if (Notifier::runningInsideAppBundle()) {
        platform::UserNotificationCenter::current().setDelegate(&ForegroundNotifications::shared());
    }
}

void AppDelegate::applicationDidFinishLaunching() {
    SessionManager& manager = m_root.manager();
    Log::info(QStringLiteral("launched, version ") + AppBuild::current().label());

    Config config = manager.config();
    // Only when healAtLaunch returns true is the possibly edited copy published and saved.
    if (m_loginItem->healAtLaunch(config)) {
        saveConfig(std::move(config),
                   QStringLiteral("could not save config after the launch at login check: "));
    }

    // Lets the callbacks and tasks that outlive this call do nothing once the delegate is
    // destroyed.
    const QPointer<AppDelegate> guard(this);
    m_setup = std::make_unique<SetupAssistant>(
        m_root.helperDaemon(), *m_loginItem, m_root.locationPermission(), m_notificationPermission,
        [this] { return SudoersRule::isInstalled(m_root.commandRunner()); },
        [guard] {
            if (guard) {
                guard->enableLoginItem();
            }
        },
        platform::ApplicationEvents::shared());

    // A view set may lack either window, so showing goes through this null check.
    const auto show = [](const std::unique_ptr<ShellWindow>& window) {
        if (window) {
            window->show();
        }
    };
    // The show callbacks read m_shown when they are called, so they see the windows that
    // m_views.make assigns below.
    m_launchWindows.emplace(
        platform::UserDefaults::standard(),
        [this] { return m_root.manager().config().hotspotSSID; },
        [this, show] { show(m_shown.setupWindow); },
        [this, show] { show(m_shown.settingsWindow); });
    m_shown = m_views.make(ShellViewInputs{
        .manager = manager,
        .status = *m_status,
        .setup = *m_setup,
        .updates = *m_updates,
        .configFile = m_root.configFile(),
        .hub = m_root.hub(),
        .secrets = *m_secrets,
        .location = m_root.locationPermission(),
        .loginItem = *m_loginItem,
        .updater = m_updater,
        .alerts = m_root.alerts(),
        .showSettings = [this, show] { show(m_shown.settingsWindow); },
        .showSetup = [this, show] { show(m_shown.setupWindow); },
        .finishSetup =
            [this] {
                // Closing setup then lets the hotspot settings open, which happens at most once
                // per defaults store and only while no hotspot name is set.
                if (m_shown.setupWindow) {
                    m_shown.setupWindow->close();
                }
                m_launchWindows->openSettingsForHotspotIfNeeded();
            },
    });

    // Built before either launch task is spawned, so it exists when reconcileThenResume calls
    // tell.
    m_sessionFeed = std::make_unique<UpdateSessionFeed>(manager, *m_updates);
    // A held start waits for a refused reconcile to run, and runs once the install it waited for
    // did not happen.
    const auto resume = [guard] {
        // Each signal spawns a fresh detached task; resumeHeldStart returns at once until the
        // launch reconcile has run and is no longer owed.
        auto started = runtime::spawn([guard]() -> QCoro::Task<void> {
            if (!guard) {
                co_return;
            }
            auto resuming = guard->resumeHeldStart();
            co_await resuming;
        });
    };
    connect(&manager, &SessionManager::launchReconcileOwedChanged, this, resume);
    connect(m_updates.get(), &UpdateCoordinator::updateNotInstalled, this, resume);
    // A failure to watch wakes is only logged, and the launch goes on.
    if (const auto watched = platform::ApplicationEvents::shared().watchWakes(); !watched) {
        Log::error(QStringLiteral("updates: wakes are not watched: ") + watched.error());
    }
    m_updates->start();

    // Both posted, the helper's first; neither is kept or cancelled.
    m_launchTasks = 2;
    // The spawn results are not kept. Each task decrements m_launchTasks when it ends with the
    // delegate still alive, and launchTasksDone needs the count back at zero.
    auto helper = runtime::spawn([guard]() -> QCoro::Task<void> {
        if (!guard) {
            co_return;
        }
        auto running = guard->helperAndFirstRun();
        co_await running;
        if (guard) {
            --guard->m_launchTasks;
        }
    });
    auto reconcile = runtime::spawn([guard]() -> QCoro::Task<void> {
        if (!guard) {
            co_return;
        }
        auto running = guard->reconcileThenResume();
        co_await running;
        if (guard) {
            --guard->m_launchTasks;
        }
    });
}

// Refreshes and registers the helper daemon, ignoring both results, then refreshes setup and picks
// the first-run windows by whether setup is complete.
QCoro::Task<void> AppDelegate::helperAndFirstRun() {
    const QPointer<AppDelegate> guard(this);
    const XPCHelperTransport transport = XPCHelperTransport::standard();
    auto refreshing =
        HelperRefresh::run(m_root.helperDaemon(), transport, HelperConstants::interfaceVersion);
    (void)co_await refreshing;
    // Checked after each await, since the delegate may be destroyed while this task is suspended.
    if (!guard) {
        co_return;
    }
    (void)HelperAutoRegister::run(m_root.helperDaemon(), platform::MainBundle::path());
    auto reading = m_setup->refresh();
    co_await reading;
    if (!guard) {
        co_return;
    }
    m_launchWindows->afterSetupRefresh(SetupLogic::isComplete(m_setup->inputs()));
}

// m_reconciled is set only after reconcile returns and the feed is told, so a resume signal that
// arrives earlier does nothing and this task asks again itself.
QCoro::Task<void> AppDelegate::reconcileThenResume() {
    const QPointer<AppDelegate> guard(this);
    auto reconciling = m_root.manager().reconcile();
    co_await reconciling;
    if (!guard) {
        co_return;
    }
    m_sessionFeed->tell();
    m_reconciled = true;
    auto resuming = resumeHeldStart();
    co_await resuming;
}

QCoro::Task<void> AppDelegate::resumeHeldStart() {
    // A refused reconcile may still resume a session from disk; the held start waits for it.
    if (!m_reconciled || m_root.manager().launchReconcileOwed()) {
        co_return;
    }
    const auto duration = m_updates->resumableDuration();
    // No resumable duration means no start is held, so nothing runs.
    if (!duration) {
        co_return;
    }
    Log::info(QStringLiteral("updates: resuming the start asked for before the update"));
    auto starting = m_root.manager().start(duration->count());
    co_await starting;
}

void AppDelegate::enableLoginItem() {
    Config config = m_root.manager().config();
    // Only when set returns true is the edited copy published and saved.
    if (m_loginItem->set(true, config)) {
        saveConfig(std::move(config),
                   QStringLiteral("could not save config after enabling launch at login: "));
    }
}

void AppDelegate::saveConfig(Config config, const QString& failure) {
    SessionManager& manager = m_root.manager();
    // The manager takes the config before the write, so a failed save still leaves it in use; the
    // failure is logged with the caller's prefix.
    manager.setConfig(std::move(config));
    if (const auto saved = m_root.configFile().save(manager.config()); !saved) {
        Log::error(failure + saved.error());
    }
}

TerminateReply AppDelegate::applicationShouldTerminate() {
    return m_quit.shouldTerminate();
}

void AppDelegate::requestTermination() {
    // Only an immediate yes is answered here; any other answer is left to the handshake, which
    // holds reply as its callback.
    if (applicationShouldTerminate() == TerminateReply::terminateNow) {
        reply(true);
    }
}

void AppDelegate::applicationDidBecomeActive() {
    // The login item is read again before the activation is broadcast to listeners.
    m_loginItem->refresh();
    emit platform::ApplicationEvents::shared().didBecomeActive();
}

void AppDelegate::reply(bool terminate) {
    // A refused termination leaves the windows and the loop as they are.
    if (!terminate) {
        return;
    }
    // The windows' work (the settings follow the Wi-Fi every few seconds) stops when they hide,
    // and its last steps are delivered while the process drains its events, before it ends.
    for (ShellWindow* window : {m_shown.settingsWindow.get(), m_shown.setupWindow.get()}) {
        if (window) {
            window->close();
        }
    }
    // With no exit function set, the windows still close but the loop is not ended here.
    if (m_exit) {
        m_exit(0);
    }
}

} // namespace wyndlark
