/*
 * Assembles the session side in a fixed order. The member initializers build the live platform
 * services and ask the caller's wrappers for decorators. The body then reads the launch files and
 * builds the session manager over whichever service each slot resolves to. It hands the manager a
 * service hub and wires the phone alerts to the manager, the hub and the reachability monitor.
 * Members are initialized in their declaration order, so each initializer may only use members
 * declared above it.
 */
#include "app/shell/composition/CompositionRoot.h"

#include "app/keychain/KeychainStore.h"
#include "app/lid/LidObserver.h"
#include "app/shell/composition/LaunchFiles.h"
#include "platform/MainBundle.h"
#include "platform/SystemVersion.h"
#include "platform/UserNotificationCenter.h"

#include <QPointer>

namespace wyndlark {

namespace {

// An empty wrapper gives null. Callers test the pointer and fall back to the live object.
template <typename Interface, typename Live, typename Wrap>
std::unique_ptr<Interface> wrapped(const Wrap& wrap, Live& live) {
    return wrap ? wrap(live) : nullptr;
}

} // namespace

CompositionRoot::CompositionRoot(Paths paths, Wrappers wrappers, std::optional<QString> bundle,
                                 runtime::Clock& clock)
    : m_paths(std::move(paths))
    , m_store(m_paths)
    , m_clock(clock)
    // First, so that everything after it can tell the user.
    , m_liveNotifier(platform::UserNotificationCenter::current(),
                     Notifier::runningInsideAppBundle())
    , m_wrappedNotifier(wrapped<Notifying>(wrappers.notifier, m_liveNotifier))
    , m_notifier(m_wrappedNotifier ? m_wrappedNotifier.get() : &m_liveNotifier)
    , m_display(platform::SystemVersion::majorVersion())
    , m_runner(clock)
    , m_transport(XPCHelperTransport::standard())
    , m_daemon(bundle.value_or(platform::MainBundle::path()))
    , m_sudoers(QStringLiteral("/usr/bin/sudo"), QStringLiteral("/usr/bin/pmset"),
                runtime::Seconds(20), runtime::Seconds(3), runtime::Seconds(5), clock, m_runner)
    , m_liveSleepGuard(m_sudoers, m_transport, m_daemon)
    , m_wrappedSleepGuard(wrapped<SleepGuarding>(wrappers.sleepGuard, m_liveSleepGuard))
    , m_liveBackstop(m_paths, m_pin, m_runner, bundle)
    , m_wrappedBackstop(wrapped<BackstopScheduling>(wrappers.backstop, m_liveBackstop))
    , m_wrappedProcessControl(
          wrapped<ProcessSignaling>(wrappers.processControl, m_liveProcessControl))
    , m_wrappedAppNap(wrapped<AppNapPreferencing>(wrappers.appNap, m_liveAppNap))
    , m_browser(clock) {
    // The helper coverage is built over the same daemon registration and command runner the sleep
    // guard uses.
    SessionOptions options;
    options.bootSession = SignalProcessControl::bootSession();
    options.helperCoverage.emplace(m_daemon, m_runner);
    options.clamshell = &LidObserver::readClamshellState;

    // A failure is dropped: every later write reports its own.
    (void)m_paths.createDirectories();
    // The launch files are read before the manager exists. Their failures are replayed into the
    // manager below, and `configKept` tells the config file that an unusable config.json still
    // sits under its own name.
    LaunchFiles files = LaunchFiles::read(m_store, *m_notifier, clock.now());
    m_configFile.emplace(m_store, files.configKept);

    // Each slot resolves to the decorator when the caller supplied one, else to the live member.
    // Both live in the root, so the references stay valid for the manager's lifetime.
    SleepGuarding& sleepGuard = m_wrappedSleepGuard ? *m_wrappedSleepGuard : m_liveSleepGuard;
    BackstopScheduling& backstop = m_wrappedBackstop ? *m_wrappedBackstop : m_liveBackstop;
    ProcessSignaling& processControl =
        m_wrappedProcessControl ? *m_wrappedProcessControl : m_liveProcessControl;
    AppNapPreferencing& appNap = m_wrappedAppNap ? *m_wrappedAppNap : m_liveAppNap;
    m_manager = std::make_unique<SessionManager>(
        m_paths,
        SessionCollaborators{sleepGuard, processControl, backstop, m_audio, m_display, m_keyboard,
                             appNap, *m_notifier},
        clock, std::move(options), std::move(files.journal), std::move(files.config));
    // Failures are replayed in the order they happened, so the last one is the one left standing.
    for (const QString& failure : files.failures) {
        m_manager->recordFailure(failure);
    }
    m_manager->setPendingLidCloseNotice(files.pendingLidCloseNotice);
    m_manager->followJournalOnDisk();

    // The hub's own process control; the decorator a caller gave goes around it as well, since the
    // lid-close freeze stops processes through it.
    ProcessSignaling* hubProcessControl = &m_hubProcessControl;
    // The wrapper is called a second time here, producing a decorator separate from the manager's,
    // around a separate process-control object.
    if (wrappers.processControl) {
        m_hubWrappedProcessControl = wrappers.processControl(m_hubProcessControl);
        hubProcessControl = m_hubWrappedProcessControl.get();
    }
    // The manager takes ownership of the hub through setServices. `m_hub` keeps a non-owning
    // pointer that is valid only while the manager holds the hub.
    auto hub = std::make_unique<ServiceHub>(
        ServiceHub::Parts{m_paths, *m_notifier, m_hubAudio, *hubProcessControl, m_display,
                          m_keyboard, std::make_shared<KeychainStore>(), m_location, m_browser,
                          clock},
        ServiceHub::Platform::live(clock));
    m_hub = hub.get();
    m_manager->setServices(std::move(hub));

    // The alert callbacks reach the manager through a guarded pointer. Once the manager is
    // destroyed, the config falls back to the defaults and the lid check reports false.
    const QPointer<SessionManager> manager(m_manager.get());
    m_alerts = std::make_shared<PhoneAlerts>(
        [manager] { return manager ? manager->config() : Config(); }, m_messages,
        [this] { return m_reachability.isOnline(); },
        [manager] {
            // An unknown lid counts as open.
            return manager && LidObserver::readClamshellState() == std::optional(true);
        },
        clock);
    // Only a weak reference is captured, so the monitor does not keep the alerts alive. Going
    // offline is ignored, and only a return to online is reported.
    m_reachability.onChange = [alerts = std::weak_ptr<PhoneAlerts>(m_alerts)](bool online) {
        if (const auto held = alerts.lock(); held && online) {
            held->networkReturned();
        }
    };
    // The handler is set before the monitor starts, so the first change it reports already finds
    // it in place.
    m_reachability.start();
    m_manager->setAlerts(m_alerts);
    m_hub->setAlerts(m_alerts);
    m_hub->logStartupSnapshot();
}

// The reachability monitor is declared before the alerts and the manager, so it is destroyed after
// them. Clearing its callback first means nothing runs into them during teardown.
CompositionRoot::~CompositionRoot() {
    m_reachability.onChange = nullptr;
}

} // namespace wyndlark
