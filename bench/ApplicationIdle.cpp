// bench_ApplicationIdle [SECONDS]
//   On a fresh simulated machine (its launchd running the helper daemon and, once armed, the
//   backstop agent), a run of the headless harness starts a 10-minute session and is killed; the
//   application then launches, off screen, and resumes it. Prints how long the application took
//   from its start to its "launched, version" line, then its CPU time over SECONDS (60) of the
//   session on the real clock, as a share of one core, and its peak resident memory. A SIGTERM then
//   ends the session and the application.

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
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WYNDLARK_PLATFORM_ROOT"), machine.root());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("WYNDLARK_HOME"), state);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess harness;
    harness.setProcessEnvironment(environment);
    harness.start(QCoreApplication::applicationDirPath() +
                      QStringLiteral("/../tests/wyndlark-session-harness"),
                  {});
    QString output;
    const auto harnessSaid = [&](const char* prefix) {
        return testkit::pumpUntil(
            [&] {
                output += QString::fromUtf8(harness.readAllStandardOutput());
                return output.contains(QLatin1String(prefix));
            },
            60s);
    };
    if (!harness.waitForStarted() || !harnessSaid("ready")) {
        std::fprintf(stderr, "the harness did not start:\n%s\n", qPrintable(output));
        return 1;
    }
    harness.write("start 600\n");
    if (!harnessSaid("done: start")) {
        std::fprintf(stderr, "the session did not start:\n%s\n", qPrintable(output));
        return 1;
    }
    harness.kill();
    harness.waitForFinished();

    const QString logFile = state + QStringLiteral("/Logs/wyndlark.log");
    const auto logged = [&](const char* text, std::chrono::milliseconds limit) {
        return testkit::pumpUntil(
            [&] {
                QFile log(logFile);
                return log.open(QIODevice::ReadOnly) && log.readAll().contains(QByteArray(text));
            },
            limit);
    };
    QProcess application;
    application.setProcessEnvironment(environment);
    application.setProcessChannelMode(QProcess::ForwardedChannels);
    const auto launched = std::chrono::steady_clock::now();
    application.start(
        QString::fromUtf8(build::kBuildBundle) + QStringLiteral("/Contents/MacOS/Wyndlark"), {});
    if (!application.waitForStarted() || !logged("launched, version", 60s)) {
        std::fprintf(stderr, "the application did not launch\n");
        return 1;
    }
    const double toLaunched =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
    if (!logged("reconcile: session valid until", 60s)) {
        std::fprintf(stderr, "the application did not resume the session\n");
        return 1;
    }
    const qint64 pid = application.processId();
    const double before = cpuSeconds(pid);
    const auto started = std::chrono::steady_clock::now();
    (void)testkit::pumpUntil([] { return false; }, std::chrono::seconds(seconds));
    const double used = cpuSeconds(pid) - before;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double peak = peakMiB(pid);
    std::printf("application (%s):\n", WYNDLARK_BENCH_BUILD);
    std::printf("  start to \"launched, version\" %.0f ms (goal within 300 ms)\n",
                1000.0 * toLaunched);
    std::printf("  during a session, %.1f s on the real clock: CPU time %.3f s = %.3f %% of one "
                "core (goal under 0.5 %%)\n",
                elapsed, used, 100.0 * used / elapsed);
    std::printf("  peak RSS %.1f MiB (goal under 50 MB)\n", peak);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    application.waitForFinished(60000);
    return 0;
}
