// bench_DaemonLoad [PROCESSES [PINGS [CONCURRENCY [ROUNDS]]]]
//   Pings the helper daemon and, in the same run, a bare C Unix-socket echo server
//   (bench_echo_server), each from PROCESSES processes (1000) that send PINGS pings (10) each on a
//   connection of their own, CONCURRENCY processes at a time (1; more also measure how calls
//   queue at the server). The processes run in ROUNDS rounds (20), each a share of the processes
//   for one server and then the same share for the other, the first server changing from round to
//   round, so that both see the same load of the machine; the ratio of the daemon's p50 to the
//   echo server's is taken in every round, and its minimum, median and maximum are printed.
//   Printed for both servers: ping p50 and p99, the p50 of the first ping of a process and of its
//   later pings, CPU time per ping, and private memory (the pages of the server's own, not those
//   it shares with other processes, such as the libraries it maps) after start and after the
//   pings, with the ratio of the daemon's figure to the echo server's.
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
#include <expected>
#include <iostream>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace wyndlark;

namespace {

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

// The pages only this process uses, in MB: a bare Qt program is several MB resident in pages of
// the libraries it shares with every other one, which says nothing of what the daemon holds.
double privateMegabytes(qint64 pid) {
    double kilobytes = 0;
    for (const QByteArray& line : readProc(pid, QStringLiteral("smaps_rollup")).split('\n')) {
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:")) {
            kilobytes += line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble();
        }
    }
    return kilobytes / 1024.0;
}

double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) {
        return 0;
    }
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
    int rounds = 20;
};

// One server and what its pingers measured, in µs.
struct Server {
    QString mode;
    QString socket;
    qint64 pid = 0;
    std::vector<double> samples;
    std::vector<double> firstPings;
    std::vector<double> laterPings;
    double cpuNanoseconds = 0;
    double privateAtStart = 0; // MB
};

// Runs `processes` pingers against `server`; gives their samples (µs), or why there are none.
std::expected<std::vector<double>, QString> ping(const Load& load, Server& server, int processes) {
    std::vector<double> samples;
    const double cpuBefore = cpuNanoseconds(server.pid);
    std::deque<std::unique_ptr<QProcess>> running;
    int started = 0;
    while (started < processes || !running.empty()) {
        while (started < processes && static_cast<int>(running.size()) < load.concurrency) {
            auto& process = running.emplace_back(std::make_unique<QProcess>());
            process->setProcessEnvironment(load.environment);
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(load.pinger, {server.mode, server.socket, QString::number(load.pings)});
            ++started;
        }
        QProcess& first = *running.front();
        first.waitForFinished(60000);
        if (first.exitStatus() != QProcess::NormalExit || first.exitCode() != 0) {
            return std::unexpected(QStringLiteral("a pinger of the ") + server.mode +
                                   QStringLiteral(" failed"));
        }
        bool firstOfProcess = true;
        for (const QByteArray& line : first.readAllStandardOutput().split('\n')) {
            if (line.isEmpty()) {
                continue;
            }
            const double sample = line.toDouble() / 1000.0;
            samples.push_back(sample);
            (firstOfProcess ? server.firstPings : server.laterPings).push_back(sample);
            firstOfProcess = false;
        }
        running.pop_front();
    }
    server.cpuNanoseconds += cpuNanoseconds(server.pid) - cpuBefore;
    if (samples.size() != static_cast<std::size_t>(processes * load.pings)) {
        return std::unexpected(QStringLiteral("missing samples from the ") + server.mode);
    }
    server.samples.insert(server.samples.end(), samples.begin(), samples.end());
    return samples;
}

// Runs the rounds; gives the ratio of the daemon's p50 to the echo server's in each round, or why
// a round failed.
std::expected<std::vector<double>, QString> interleave(const Load& load, Server& daemon,
                                                       Server& echo) {
    std::vector<double> ratios;
    for (int round = 0; round < load.rounds; ++round) {
        // The processes split as evenly as they go; the first server alternates.
        const int processes =
            load.processes * (round + 1) / load.rounds - load.processes * round / load.rounds;
        if (processes == 0) {
            continue;
        }
        Server& first = round % 2 == 0 ? echo : daemon;
        Server& second = round % 2 == 0 ? daemon : echo;
        const auto firstSamples = ping(load, first, processes);
        if (!firstSamples) {
            return std::unexpected(firstSamples.error());
        }
        const auto secondSamples = ping(load, second, processes);
        if (!secondSamples) {
            return std::unexpected(secondSamples.error());
        }
        const double firstP50 = percentile(*firstSamples, 0.5);
        const double secondP50 = percentile(*secondSamples, 0.5);
        const double daemonP50 = &first == &daemon ? firstP50 : secondP50;
        const double echoP50 = &first == &echo ? firstP50 : secondP50;
        ratios.push_back(echoP50 > 0 ? daemonP50 / echoP50 : 0);
    }
    return ratios;
}

void printRow(const QString& name, double daemon, double echo) {
    std::printf("%-36s %10.2f %10.2f %8.2fx\n", name.toUtf8().constData(), daemon, echo,
                echo > 0 ? daemon / echo : 0.0);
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

    Server echo;
    echo.mode = QStringLiteral("echo");
    echo.socket = dir.path() + QStringLiteral("/echo.sock");
    Server daemon;
    daemon.mode = QStringLiteral("daemon");
    daemon.socket = root + QStringLiteral("/var/run/") + HelperConstants::machService() +
                    QStringLiteral(".sock");
    QProcess echoProcess;
    echoProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    echoProcess.start(here + QStringLiteral("/bench_echo_server"), {echo.socket});
    QProcess daemonProcess;
    daemonProcess.setProcessEnvironment(load.environment);
    daemonProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    daemonProcess.start(QString::fromUtf8(build::kBuildBundle) +
                        QStringLiteral("/Contents/MacOS/WyndlarkHelper"));
    if (!waitUntilListening(echo.socket) || !waitUntilListening(daemon.socket)) {
        return fail(QStringLiteral("the servers did not start listening"));
    }
    QThread::msleep(500);
    echo.pid = echoProcess.processId();
    daemon.pid = daemonProcess.processId();
    echo.privateAtStart = privateMegabytes(echo.pid);
    daemon.privateAtStart = privateMegabytes(daemon.pid);

    const auto ratios = interleave(load, daemon, echo);
    const double daemonPrivate = privateMegabytes(daemon.pid);
    const double echoPrivate = privateMegabytes(echo.pid);
    daemonProcess.terminate();
    daemonProcess.waitForFinished(5000);
    echoProcess.kill();
    echoProcess.waitForFinished(5000);
    if (!ratios) {
        return fail(ratios.error());
    }

    const int pings = load.processes * load.pings;
    std::printf("%d pings from %d processes, %d at a time, in %d rounds that alternate between "
                "the servers (%s build)\n\n",
                pings, load.processes, load.concurrency, load.rounds, WYNDLARK_BENCH_BUILD);
    std::printf("%-36s %10s %10s %9s\n", "", "daemon", "echo", "ratio");
    const double daemonP50 = percentile(daemon.samples, 0.5);
    const double echoP50 = percentile(echo.samples, 0.5);
    const double daemonCpu = daemon.cpuNanoseconds / 1000.0 / pings;
    printRow(QStringLiteral("ping p50 (µs)"), daemonP50, echoP50);
    printRow(QStringLiteral("ping p99 (µs)"), percentile(daemon.samples, 0.99),
             percentile(echo.samples, 0.99));
    printRow(QStringLiteral("first ping of a process p50 (µs)"), percentile(daemon.firstPings, 0.5),
             percentile(echo.firstPings, 0.5));
    if (load.pings > 1) {
        printRow(QStringLiteral("later pings p50 (µs)"), percentile(daemon.laterPings, 0.5),
                 percentile(echo.laterPings, 0.5));
    }
    printRow(QStringLiteral("CPU per ping (µs)"), daemonCpu, echo.cpuNanoseconds / 1000.0 / pings);
    printRow(QStringLiteral("private memory after start (MB)"), daemon.privateAtStart,
             echo.privateAtStart);
    printRow(QStringLiteral("private memory after %1 pings (MB)").arg(pings), daemonPrivate,
             echoPrivate);
    std::printf("\nratio of the p50s in each of %zu rounds: minimum %.2fx, median %.2fx, "
                "maximum %.2fx\n",
                ratios->size(), *std::min_element(ratios->begin(), ratios->end()),
                percentile(*ratios, 0.5), *std::max_element(ratios->begin(), ratios->end()));
    const auto verdict = [](bool met) { return met ? "met" : "missed"; };
    std::printf("\ngoals: p50 within 5x the echo: %s; CPU per ping under 100 µs: %s; "
                "private memory under 8 MB: %s\n",
                verdict(daemonP50 <= 5 * echoP50), verdict(daemonCpu < 100),
                verdict(std::max(daemon.privateAtStart, daemonPrivate) < 8));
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
    load.rounds = arguments.value(3, QStringLiteral("20")).toInt();
    if (load.processes < 1 || load.pings < 1 || load.concurrency < 1 || load.rounds < 1) {
        std::cerr << "usage: bench_DaemonLoad [PROCESSES [PINGS [CONCURRENCY [ROUNDS]]]]\n";
        return 64;
    }
    return run(load);
}
