// bench_BackstopRestore [PROCESSES]
//   Stops PROCESSES processes (1000) with SIGSTOP and journals them as a Wyndlark killed during a
//   lid close leaves them, then runs the bundle's recovery script once, as the backstop agent runs
//   it, on a fresh simulated machine and state folder. Prints how long that run took to resume
//   them all and clear them from the journal (goal under 5 s, well inside the agent's minute),
//   and the CPU time it used, which a loaded machine does not stretch.

#include "app/process/SignalProcessControl.h"
#include "app/state/Store.h"
#include "support/EventLoop.h"
#include "support/Processes.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace wyndlark;

namespace {

int fail(const QString& why) {
    std::fprintf(stderr, "bench_BackstopRestore: %s\n", qPrintable(why));
    return 1;
}

// The children, killed and reaped however the run ends.
struct Children {
    std::vector<pid_t> pids;
    ~Children() {
        for (const pid_t pid : pids) {
            ::kill(pid, SIGKILL);
        }
        for (const pid_t pid : pids) {
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// User and system CPU time of the children reaped so far, in seconds.
double childrenCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    testkit::SimulatedMachine machine;
    if (!machine.error().isEmpty()) {
        return fail(machine.error());
    }
    QTemporaryDir home;
    Paths paths = Paths::fromEnvironment(QProcessEnvironment());
    paths.appSupport = home.path() + QStringLiteral("/state");
    paths.logs = paths.appSupport + QStringLiteral("/Logs");

    // Started without pipes of their own: a thousand QProcess objects would hold three thousand.
    Children children;
    RuntimeState journal;
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "600";
    char* const arguments[] = {sleepPath, seconds, nullptr};
    for (int i = 0; i < count; ++i) {
        pid_t pid = 0;
        if (::posix_spawn(&pid, sleepPath, nullptr, nullptr, arguments, environ) != 0) {
            return fail(QStringLiteral("could not start process %1").arg(i + 1));
        }
        children.pids.push_back(pid);
        ::kill(pid, SIGSTOP);
    }
    for (const pid_t pid : children.pids) {
        if (!testkit::pumpUntil([pid] { return testkit::isStopped(pid); })) {
            return fail(QStringLiteral("process %1 did not stop").arg(pid));
        }
        journal.frozenProcesses.push_back(
            FrozenProcess{pid, SignalProcessControl::processTableState(pid).state()->identity});
    }
    const Store store(paths);
    const QString stateFile = store.location(QString::fromLatin1(Store::stateFileName));
    if (auto written = store.write(journal, stateFile); !written) {
        return fail(written.error().description());
    }

    QProcess script;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("WYNDLARK_HOME"), paths.appSupport);
    environment.insert(QStringLiteral("WYNDLARK_PLATFORM_ROOT"), machine.root());
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    const double cpuBefore = childrenCpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    script.start(QStringLiteral("/bin/bash"), {QString::fromUtf8(build::kBuildBundle) +
                                               QStringLiteral("/Contents/Resources/backstop.sh")});
    if (!script.waitForFinished(120000)) {
        return fail(QStringLiteral("the recovery script did not finish within two minutes"));
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu = childrenCpuSeconds() - cpuBefore;

    qsizetype resumed = 0;
    for (const pid_t pid : children.pids) {
        resumed += testkit::isStopped(pid) ? 0 : 1;
    }
    const auto left = store.loadState();
    const bool cleared = left && *left && (*left)->frozenProcesses.empty();
    std::printf("backstop run over %d stopped processes (%s):\n", count, WYNDLARK_BENCH_BUILD);
    std::printf("  %.2f s (goal under 5 s), %.2f s of CPU; resumed %lld, journal cleared: %s\n",
                elapsed, cpu, static_cast<long long>(resumed), cleared ? "yes" : "no");
    return resumed == count && cleared ? 0 : 1;
}
