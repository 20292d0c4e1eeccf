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

using namespace wyndlark;
using namespace wyndlark::helper;

namespace {

constexpr runtime::Seconds kWatchdogTick{30.0};

void logLine(const QString& line, LogLevel level = LogLevel::info) {
    platform::UnifiedLog::write({HelperConstants::label(), QStringLiteral("helper"), level, line,
                                 platform::LogPrivacy::publicText});
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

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

    // Connections are served from here on; `start` takes its place at the gate behind any call
    // that arrived first.
    runtime::spawn([&service]() -> QCoro::Task<void> {
        auto started = service.start();
        co_await started;
    });
    app.exec();
    return 0;
}
