// bench_SessionIdle [SECONDS]
//   Starts a 10-minute session in the session manager's headless harness on a fresh simulated
//   machine (its launchd running the helper daemon and, once armed, the backstop agent), lets it
//   run on the real clock for SECONDS (60), and prints the harness's CPU time over that stretch,
//   as a share of one core, and its peak resident memory. The session then ends.

#include "ProcessUsage.h"
#include "helperkit/HelperConstants.h"
#include "platform/AppService.h"
#include "support/EventLoop.h"
#include "support/RunningLaunchd.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <unistd.h>

using namespace wyndlark;
using namespace std::chrono_literals;

using bench::cpuSeconds;
using bench::peakMiB;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
    testkit::SimulatedMachine machine;
    if (!machine.error().isEmpty()) {
        std::fprintf(stderr, "machine: %s\n", qPrintable(machine.error()));
        return 1;
    }
    QTemporaryDir home;
    const QString state = home.path() + QStringLiteral("/state");
    (void)platform::AppService::daemon(HelperConstants::plistName(),
                                       QString::fromUtf8(build::kBuildBundle))
        .registerService();
    testkit::RunningLaunchd launchd(machine.root(), home.path(), state);

    QProcess harness;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WYNDLARK_PLATFORM_ROOT"), machine.root());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("WYNDLARK_HOME"), state);
    harness.setProcessEnvironment(environment);
    harness.start(QCoreApplication::applicationDirPath() +
                      QStringLiteral("/../tests/wyndlark-session-harness"),
                  {});
    QString output;
    const auto waitFor = [&](const char* prefix) {
        return testkit::pumpUntil(
            [&] {
                output += QString::fromUtf8(harness.readAllStandardOutput());
                return output.contains(QLatin1String(prefix));
            },
            60s);
    };
    if (!harness.waitForStarted() || !waitFor("ready")) {
        std::fprintf(stderr, "the harness did not start:\n%s\n", qPrintable(output));
        return 1;
    }
    harness.write("start 600\n");
    if (!waitFor("done: start")) {
        std::fprintf(stderr, "the session did not start:\n%s\n", qPrintable(output));
        return 1;
    }
    const qint64 pid = harness.processId();
    const double before = cpuSeconds(pid);
    const auto started = std::chrono::steady_clock::now();
    // Drain the output as it comes, as a reader would, for the whole stretch.
    (void)testkit::pumpUntil(
        [&] {
            output += QString::fromUtf8(harness.readAllStandardOutput());
            return false;
        },
        std::chrono::seconds(seconds));
    const double used = cpuSeconds(pid) - before;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double peak = peakMiB(pid);
    std::printf("harness during a session, %.1f s on the real clock (%s):\n", elapsed,
                WYNDLARK_BENCH_BUILD);
    std::printf("  CPU time %.3f s = %.3f %% of one core (goal under 0.5 %%)\n", used,
                100.0 * used / elapsed);
    std::printf("  peak RSS %.1f MiB (goal under 50 MB)\n", peak);
    harness.write("end user\n");
    (void)waitFor("outcome:");
    harness.write("quit\n");
    harness.waitForFinished(10000);
    return 0;
}
