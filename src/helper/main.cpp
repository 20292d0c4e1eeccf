// WyndlarkHelper: the privileged helper daemon. launchd starts it as root; it serves the
// application on its service socket and holds sleep and Low Power Mode changes under a lease.
// It takes its platform root from its own environment as launched, never from a caller.

#include "helper/FileLeaseStore.h"
#include "helper/HelperListenerDelegate.h"
#include "helper/HelperService.h"
#include "helper/ProcessPmsetRunner.h"
#include "helperkit/HelperConstants.h"
#include "helperkit/HelperOperation.h"
#include "platform/PlatformRoot.h"
#include "platform/UnifiedLog.h"
#include "platform/xpc/XpcListener.h"
#include "runtime/Spawn.h"

#include <QCoreApplication>
#include <memory>
#include <sys/resource.h>

using namespace wyndlark;
using namespace wyndlark::helper;

namespace {

constexpr runtime::Seconds kWatchdogTick{30.0};

void logLine(const QString& line, LogLevel level = LogLevel::info) {
    platform::UnifiedLog::write({HelperConstants::label(), QStringLiteral("helper"), level, line,
                                 platform::LogPrivacy::publicText});
}

// Every caller holds descriptors while it is served: the soft limit launchd hands down (often
// 256 or 1024) is raised to the hard one, so that only a flood the listener turns away anyway can
// run out of them.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            logLine(QStringLiteral("could not raise the limit of open files"), LogLevel::error);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Every caller is served from the event loop, with a socket watch added and dropped per
    // connection: Qt's own dispatcher does that without the wake-ups that glib's makes for each.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    qunsetenv("QT_NO_GLIB");
    raiseDescriptorLimit();

    ProcessPmsetRunner runner(platform::path(HelperOperation::pmset()),
                              HelperConstants::commandTimeout);
    HelperService service(runner, FileLeaseStore::standard(), runtime::Clock::live(), kWatchdogTick,
                          [](const QString& line) { logLine(line); });

    HelperListenerDelegate delegate(service, HelperConstants::clientRequirement());
    platform::XpcListener listener(HelperConstants::machService());
    listener.setDelegate(&delegate);
    if (const auto listening = listener.resume(); !listening) {
        // Without its socket the daemon can serve nobody; exiting lets launchd start it again.
        logLine(listening.error(), LogLevel::error);
        return 1;
    }
    // The same once the socket stops working: a daemon that lives on deaf is never restarted.
    QObject::connect(&listener, &platform::XpcListener::lost, &app, [](const QString& reason) {
        logLine(reason, LogLevel::error);
        QCoreApplication::exit(1);
    });

    // Connections are served from here on; `start` takes its place at the gate behind any call
    // that arrived first.
    runtime::spawn([&service]() -> QCoro::Task<void> {
        auto started = service.start();
        co_await started;
    });
    // 0 unless the listener was lost.
    const int status = app.exec();
    // A caller's code check may still run on a worker: the process ends after it.
    runtime::WorkerCount::drain(60000);
    return status;
}
