// bench_ApplicationIdle [SECONDS]
//   On a fresh simulated machine (its launchd running the helper daemon and, once armed, the
//   backstop agent) with setup done, a run of the headless harness starts a 10-minute session and
//   is killed; the application then launches on an X server of its own (Xvfb), its strip shown at
//   the top right, and resumes it. Prints how long the application took from its start to its
//   "launched, version" line, then twice its CPU time over SECONDS (60) of the session on the real
//   clock, as a share of one core, and its peak resident memory: first as launched, before
//   anything made a GL context; then after a click on the strip opened the panel, whose orb made
//   one, and a second click closed it again. The pointer rests away from the strip and the island
//   while it measures. A SIGTERM then ends the session and the application.

#include "ProcessUsage.h"
#include "app/shell/application/LaunchWindows.h"
#include "helperkit/HelperConstants.h"
#include "platform/AppService.h"
#include "platform/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/RunningLaunchd.h"
#include "support/SimulatedMachine.h"
#include "support/desktop/VirtualDisplay.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace wyndlark;
using namespace std::chrono_literals;

using bench::cpuSeconds;
using bench::peakMiB;

namespace {

// Whether the process has loaded a GL driver: what making a GL context does first.
bool glLoaded(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = maps.readAll();
    return text.contains("_dri.so") || text.contains("libgallium");
}

// Where a click lands on the strip's mark: near the left edge of the status item's window, in
// the middle of the menu bar's height.
std::optional<QPoint> markOnScreen(const testkit::VirtualDisplay& display) {
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--sync"),
                   QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                   QStringLiteral("Wyndlark status item"), QStringLiteral("getwindowgeometry"),
                   QStringLiteral("--shell"), QStringLiteral("%1")});
    if (!xdotool.waitForFinished(30000) || xdotool.exitCode() != 0) {
        return std::nullopt;
    }
    int x = -1;
    int y = -1;
    for (const QByteArray& line : xdotool.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X=")) {
            x = line.mid(2).toInt();
        } else if (line.startsWith("Y=")) {
            y = line.mid(2).toInt();
        }
    }
    if (x < 0 || y < 0) {
        return std::nullopt;
    }
    return QPoint(x + 16, y + 12);
}

struct Usage {
    double seconds = 0;
    double cpu = 0;
};

// The CPU time the process takes over `seconds` on the real clock.
Usage idle(qint64 pid, int seconds) {
    const double before = cpuSeconds(pid);
    const auto started = std::chrono::steady_clock::now();
    (void)testkit::pumpUntil([] { return false; }, std::chrono::seconds(seconds));
    Usage usage;
    usage.cpu = cpuSeconds(pid) - before;
    usage.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return usage;
}

void report(const char* when, const Usage& usage, double peak) {
    std::printf("  %s, %.1f s of a session on the real clock: CPU time %.3f s = %.3f %% of one "
                "core (goal under 0.2 %%); peak RSS %.1f MiB\n",
                when, usage.seconds, usage.cpu, 100.0 * usage.cpu / usage.seconds, peak);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
    testkit::SimulatedMachine machine;
    if (!machine.error().isEmpty()) {
        std::fprintf(stderr, "machine: %s\n", qPrintable(machine.error()));
        return 1;
    }
    testkit::VirtualDisplay display(QSize(1512, 982));
    if (!display.error().isEmpty()) {
        std::fprintf(stderr, "display: %s\n", qPrintable(display.error()));
        return 1;
    }
    QTemporaryDir home;
    const QString state = home.path() + QStringLiteral("/state");
    const QString bundle = QString::fromUtf8(build::kBuildBundle);
    (void)platform::AppService::daemon(HelperConstants::plistName(), bundle).registerService();
    // Setup is done and was shown once, and the hotspot's settings were offered: the application
    // opens no window of its own at launch.
    machine.sim(
        {QStringLiteral("location"), QStringLiteral("set"), QStringLiteral("authorizedAlways")});
    machine.sim({QStringLiteral("notifications"), QStringLiteral("status"), QStringLiteral("2")});
    (void)platform::AppService::setStoredMainAppStatus(machine.root(), bundle,
                                                       platform::AppService::enabled);
    const platform::UserDefaults defaults(QString::fromUtf8(build::kBundleIdentifier));
    (void)defaults.set(QString::fromLatin1(LaunchWindows::kSetupShown),
                       platform::PropertyListValue(true));
    (void)defaults.set(QString::fromLatin1(LaunchWindows::kHotspotSetupShown),
                       platform::PropertyListValue(true));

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
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    // Away from the strip and from the island, so that nothing peeks.
    const QStringList away{QStringLiteral("mousemove"), QStringLiteral("20"),
                           QStringLiteral("900")};
    (void)display.xdotool(away);
    QProcess application;
    application.setProcessEnvironment(environment);
    application.setProcessChannelMode(QProcess::ForwardedChannels);
    const auto launched = std::chrono::steady_clock::now();
    application.start(bundle + QStringLiteral("/Contents/MacOS/Wyndlark"), {});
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
    const std::optional<QPoint> mark = markOnScreen(display);
    if (!mark) {
        std::fprintf(stderr, "the strip is not on the screen\n");
        return 1;
    }
    std::printf("application (%s, on Xvfb, its strip shown):\n", WYNDLARK_BENCH_BUILD);
    std::printf("  start to \"launched, version\" %.0f ms (goal within 300 ms)\n",
                1000.0 * toLaunched);
    const Usage plain = idle(pid, seconds);
    report(glLoaded(pid) ? "as launched (a GL driver is already loaded)"
                         : "as launched, no GL context made",
           plain, peakMiB(pid));

    // The panel's orb makes the GL context; the second click closes the panel.
    const auto clickMark = [&] {
        return display.xdotool({QStringLiteral("mousemove"), QString::number(mark->x()),
                                QString::number(mark->y()), QStringLiteral("click"),
                                QStringLiteral("1")}) &&
               display.xdotool(away);
    };
    if (!clickMark() || !testkit::pumpUntil([&] { return glLoaded(pid); }, 30s)) {
        std::fprintf(stderr, "the panel made no GL context\n");
        return 1;
    }
    // Past the guard against a click that closed the panel opening it again, and past the
    // panel's opening.
    (void)testkit::pumpUntil([] { return false; }, 2s);
    if (!clickMark()) {
        return 1;
    }
    // Past the island's closing, after which nothing is left to move.
    (void)testkit::pumpUntil([] { return false; }, 2s);
    const Usage afterPanel = idle(pid, seconds);
    report("after the panel was opened and closed, a GL context made", afterPanel, peakMiB(pid));
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    application.waitForFinished(60000);
    return 0;
}
