// bench_DaemonLoad [PROCESSES [PINGS [CONCURRENCY]]]
//   Pings the helper daemon and, in the same run, a bare C Unix-socket echo server
//   (bench_echo_server), each from PROCESSES processes (1000) that send PINGS pings (10) each on a
//   connection of their own, CONCURRENCY processes at a time (1; more also measure how calls
//   queue at the server), and prints for both: ping p50 and p99, CPU time per ping, and resident
//   memory after start and after the pings, with the ratio of the daemon's figure to the echo
//   server's.
//
// The daemon serves only code signed as the application, so the pinger (bench_pinger) runs from a
// bundle signed as the application, on a fresh simulated machine. Run it as root: the daemon's
// callers must be root or the console user.

#include "helperkit/HelperConstants.h"
#include "platform/xpc/UnixSocketPath.h"
#include "support/ProgramRun.h"
#include "support/SignedBundle.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace wyndlark;

namespace {

struct Figures {
    double p50 = 0;                 // µs
    double p99 = 0;                 // µs
    double cpuPerPing = 0;          // µs
    double rssAtStart = 0;          // MB
    double rssAfterwards = 0;       // MB
    double anonymousAfterwards = 0; // MB
};

int fail(const QString& why) {
    std::cerr << "bench_DaemonLoad: " << why.toStdString() << "\n";
    return 1;
}

QByteArray readProc(qint64 pid, const QString& name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// CPU time of the whole process so far, in nanoseconds: the scheduler's figure summed over its
// threads where it keeps one, and the clock-tick figure otherwise (which also counts threads that
// have ended); the larger of the two.
double cpuNanoseconds(qint64 pid) {
    double scheduled = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        scheduled += readProc(pid, QStringLiteral("task/") + task + QStringLiteral("/schedstat"))
                         .split(' ')
                         .value(0)
                         .toDouble();
    }
    const QByteArray stat = readProc(pid, QStringLiteral("stat"));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return std::max(scheduled, ticks * 1e9 / static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

// A figure in kB of a /proc file of `name: value kB` lines, in MB.
double megabytes(qint64 pid, const QString& file, const QByteArray& name) {
    for (const QByteArray& line : readProc(pid, file).split('\n')) {
        if (line.startsWith(name + ':')) {
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}

double rssMegabytes(qint64 pid) {
    return megabytes(pid, QStringLiteral("status"), "VmRSS");
}

// What the process holds for itself, apart from the pages of the files it maps (shared
// libraries, which make up most of the resident set of any Qt program).
double anonymousMegabytes(qint64 pid) {
    return megabytes(pid, QStringLiteral("smaps_rollup"), "Anonymous");
}

double percentile(std::vector<double>& samples, double fraction) {
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at),
                     samples.end());
    return samples[at];
}

bool waitUntilListening(const QString& socket) {
    for (int i = 0; i < 200; ++i) {
        if (platform::UnixSocketPath::connect(socket)) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

struct Load {
    QString pinger;
    QProcessEnvironment environment;
    int processes = 1000;
    int pings = 10;
    int concurrency = 1;
};

// Runs the pingers against one server; empty on success, otherwise why not.
QString ping(const Load& load, const QString& mode, const QString& socket, qint64 server,
             Figures& figures) {
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(load.processes * load.pings));
    const double cpuBefore = cpuNanoseconds(server);
    std::deque<std::unique_ptr<QProcess>> running;
    int started = 0;
    while (started < load.processes || !running.empty()) {
        while (started < load.processes && static_cast<int>(running.size()) < load.concurrency) {
            auto& process = running.emplace_back(std::make_unique<QProcess>());
            process->setProcessEnvironment(load.environment);
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(load.pinger, {mode, socket, QString::number(load.pings)});
            ++started;
        }
        QProcess& first = *running.front();
        first.waitForFinished(60000);
        if (first.exitStatus() != QProcess::NormalExit || first.exitCode() != 0) {
            return QStringLiteral("a pinger of the ") + mode + QStringLiteral(" failed");
        }
        for (const QByteArray& line : first.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty()) {
                samples.push_back(line.toDouble() / 1000.0);
            }
        }
        running.pop_front();
    }
    if (samples.size() != static_cast<std::size_t>(load.processes * load.pings)) {
        return QStringLiteral("missing samples from the ") + mode;
    }
    figures.cpuPerPing =
        (cpuNanoseconds(server) - cpuBefore) / 1000.0 / static_cast<double>(samples.size());
    figures.rssAfterwards = rssMegabytes(server);
    figures.anonymousAfterwards = anonymousMegabytes(server);
    figures.p50 = percentile(samples, 0.50);
    figures.p99 = percentile(samples, 0.99);
    return {};
}

void printRow(const char* name, double daemon, double echo) {
    std::printf("%-28s %10.2f %10.2f %8.2fx\n", name, daemon, echo, echo > 0 ? daemon / echo : 0.0);
}

int run(const Load& options) {
    QTemporaryDir dir(QStringLiteral("/tmp/wyndlark-bench-XXXXXX"));
    if (!dir.isValid()) {
        return fail(QStringLiteral("no temporary folder"));
    }
    const QString tools = QString::fromUtf8(build::kToolsDir);
    const QString here = QCoreApplication::applicationDirPath();
    const QString root = dir.path() + QStringLiteral("/machine");
    Load load = options;
    load.environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"LD_PRELOAD", "LD_AUDIT", "LD_LIBRARY_PATH"}) {
        load.environment.remove(QString::fromLatin1(variable));
    }
    load.environment.insert(QStringLiteral("WYNDLARK_PLATFORM_ROOT"), root);
    if (testkit::runProgram(tools + QStringLiteral("/wyndlark-sim"), {QStringLiteral("init")}, {},
                            load.environment, std::chrono::seconds(60))
            .status != 0) {
        return fail(QStringLiteral("wyndlark-sim init failed"));
    }

    // The pinger, signed as the application.
    const QString bundle = dir.path() + QStringLiteral("/Bench.app");
    load.pinger = bundle + QStringLiteral("/Contents/MacOS/Wyndlark");
    if (const QString error =
            testkit::makeBundle(bundle, here + QStringLiteral("/bench_pinger"),
                                HelperConstants::appIdentifier(), QStringLiteral("Wyndlark"));
        !error.isEmpty()) {
        return fail(QStringLiteral("could not lay out the pinger's bundle: ") + error);
    }
    if (const QString error = testkit::signCode(
            bundle, testkit::developerIdentity(HelperConstants::teamIdentifier()));
        !error.isEmpty()) {
        return fail(QStringLiteral("could not sign the pinger's bundle: ") + error);
    }

    const QString echoSocket = dir.path() + QStringLiteral("/echo.sock");
    QProcess echo;
    echo.setProcessChannelMode(QProcess::ForwardedChannels);
    echo.start(here + QStringLiteral("/bench_echo_server"), {echoSocket});
    QProcess daemon;
    daemon.setProcessEnvironment(load.environment);
    daemon.setProcessChannelMode(QProcess::ForwardedChannels);
    daemon.start(QString::fromUtf8(build::kBuildBundle) +
                 QStringLiteral("/Contents/MacOS/WyndlarkHelper"));
    const QString socket = root + QStringLiteral("/var/run/") + HelperConstants::machService() +
                           QStringLiteral(".sock");
    if (!waitUntilListening(echoSocket) || !waitUntilListening(socket)) {
        return fail(QStringLiteral("the servers did not start listening"));
    }
    QThread::msleep(500);
    Figures daemonFigures{0, 0, 0, rssMegabytes(daemon.processId()), 0, 0};
    Figures echoFigures{0, 0, 0, rssMegabytes(echo.processId()), 0, 0};

    QString failed = ping(load, QStringLiteral("echo"), echoSocket, echo.processId(), echoFigures);
    if (failed.isEmpty()) {
        failed = ping(load, QStringLiteral("daemon"), socket, daemon.processId(), daemonFigures);
    }
    daemon.terminate();
    daemon.waitForFinished(5000);
    echo.kill();
    echo.waitForFinished(5000);
    if (!failed.isEmpty()) {
        return fail(failed);
    }

    const int pings = load.processes * load.pings;
    std::printf("%d pings from %d processes, %d at a time (%s build)\n\n", pings, load.processes,
                load.concurrency, WYNDLARK_BENCH_BUILD);
    std::printf("%-28s %10s %10s %9s\n", "", "daemon", "echo", "ratio");
    printRow("ping p50 (µs)", daemonFigures.p50, echoFigures.p50);
    printRow("ping p99 (µs)", daemonFigures.p99, echoFigures.p99);
    printRow("CPU per ping (µs)", daemonFigures.cpuPerPing, echoFigures.cpuPerPing);
    printRow("RSS after start (MB)", daemonFigures.rssAtStart, echoFigures.rssAtStart);
    printRow(QStringLiteral("RSS after %1 pings (MB)").arg(pings).toUtf8().constData(),
             daemonFigures.rssAfterwards, echoFigures.rssAfterwards);
    printRow("  of which anonymous (MB)", daemonFigures.anonymousAfterwards,
             echoFigures.anonymousAfterwards);
    const auto verdict = [](bool met) { return met ? "met" : "missed"; };
    std::printf("\ngoals: p50 within 5x the echo: %s; CPU per ping under 100 µs: %s; "
                "RSS under 8 MB: %s\n",
                verdict(daemonFigures.p50 <= 5 * echoFigures.p50),
                verdict(daemonFigures.cpuPerPing < 100),
                verdict(std::max(daemonFigures.rssAtStart, daemonFigures.rssAfterwards) < 8));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    Load load;
    load.processes = arguments.value(0, QStringLiteral("1000")).toInt();
    load.pings = arguments.value(1, QStringLiteral("10")).toInt();
    load.concurrency = arguments.value(2, QStringLiteral("1")).toInt();
    if (load.processes < 1 || load.pings < 1 || load.concurrency < 1) {
        std::cerr << "usage: bench_DaemonLoad [PROCESSES [PINGS [CONCURRENCY]]]\n";
        return 64;
    }
    return run(load);
}
