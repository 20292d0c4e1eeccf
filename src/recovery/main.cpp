// WyndlarkRecovery: how the backstop agent's recovery script (backstop.sh) reads and edits the
// application's state files. The script runs where no JSON tool can be counted on, so it asks
// this executable, which reads and writes them with the application's own records and store:
// every edit is atomic, owner-only and in the exact file form.
//
//   WyndlarkRecovery session          "none", "live" or "ended": whether session.json holds a
//                                     session that may still be running (SessionLiveness)
//   WyndlarkRecovery journal          what state.json owes that the script may put back, one
//                                     line each: "sleep", "lowpower", "docker",
//                                     "appnap <bundle id>", "frozen <pid> <startedAt>
//                                     <startedAtMicros> <bootSession>" for a stopped process whose
//                                     identity can prove it, "frozen <pid>" for one without
//   WyndlarkRecovery clear ITEM...    takes entries that were put back out of state.json; an
//                                     item is "sleep", "lowpower", "docker", "appnap <bundle id>"
//                                     or "frozen <pid> <startedAt> <startedAtMicros>
//                                     <bootSession>". Only under the recovery lock, which the
//                                     caller holds.
//   WyndlarkRecovery lock             takes the recovery lock as the application takes it (never
//                                     through a link, never waiting on what stands at its path,
//                                     anything but its own file moved aside with one log line),
//                                     without waiting for another holder; answers one line,
//                                     "held", "busy" or "failed" (its reason on standard error),
//                                     and then keeps the lock, if it took it, until its standard
//                                     input ends. The script opens no path itself, so nothing can
//                                     be swapped in between a look and an open.
//   WyndlarkRecovery path PATH        where a system path lies on this machine
//   WyndlarkRecovery log LEVEL MESSAGE [LEVEL MESSAGE]...
//                                     lines in the application's log, in order; a level is info
//                                     or error
//
// A state file that cannot be read fails the command (status 1) with its description on standard
// error, and is left as it is. Wrong use exits 64.

#include "app/backstop/SessionLiveness.h"
#include "app/process/RecoveryLock.h"
#include "app/state/LogFile.h"
#include "app/state/Paths.h"
#include "app/state/Store.h"
#include "platform/PlatformRoot.h"
#include "runtime/Log.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTextStream>
#include <cerrno>
#include <expected>
#include <optional>
#include <unistd.h>

using namespace wyndlark;

namespace {

int usage() {
    QTextStream(stderr) << "usage: WyndlarkRecovery session | journal | clear ITEM... | lock | "
                           "path PATH | log info|error MESSAGE [info|error MESSAGE]...\n";
    return 64;
}

int fail(const QString& description) {
    QTextStream(stderr) << description << "\n";
    return 1;
}

Store store() {
    return Store(Paths::fromEnvironment(QProcessEnvironment::systemEnvironment()));
}

int session() {
    const auto loaded = store().loadSession();
    if (!loaded) {
        return fail(loaded.error().description());
    }
    QTextStream out(stdout);
    if (!*loaded) {
        out << "none\n";
    } else {
        out << (SessionLiveness::isLive(**loaded, runtime::Clock::live().now()) ? "live\n"
                                                                                : "ended\n");
    }
    return 0;
}

int journal() {
    const auto loaded = store().loadState();
    if (!loaded) {
        return fail(loaded.error().description());
    }
    if (!*loaded) {
        return 0;
    }
    QTextStream out(stdout);
    for (const BackstopEntry& entry : (*loaded)->backstopEntries()) {
        out << entry.line() << "\n";
    }
    return 0;
}

int clear(const QStringList& items) {
    const auto entries = BackstopEntry::fromArguments(items);
    if (items.isEmpty() || !entries) {
        return usage();
    }
    const Store files = store();
    const auto loaded = files.loadState();
    if (!loaded) {
        return fail(loaded.error().description());
    }
    if (!*loaded) {
        return 0;
    }
    RuntimeState state = **loaded;
    for (const BackstopEntry& entry : *entries) {
        state.clear(entry);
    }
    if (state == **loaded) {
        return 0;
    }
    if (auto written =
            files.write(state, files.location(QString::fromLatin1(Store::stateFileName)));
        !written) {
        return fail(written.error().description());
    }
    return 0;
}

// One try, without waiting for another holder; optional only so that it can be waited for.
QCoro::Task<std::optional<std::expected<RecoveryLock::Held, RecoveryLockError>>>
takeAtOnce(RecoveryLock lock) {
    auto acquiring = lock.acquire(runtime::Seconds(0), runtime::Seconds(0));
    auto held = co_await acquiring;
    co_return held;
}

int lock() {
    const auto held = *QCoro::waitFor(takeAtOnce(
        RecoveryLock::standard(Paths::fromEnvironment(QProcessEnvironment::systemEnvironment()))));
    QTextStream out(stdout);
    int status = 0;
    if (held) {
        out << "held\n";
    } else if (held.error().kind() == RecoveryLockError::Kind::busy) {
        out << "busy\n";
    } else {
        QTextStream(stderr) << held.error().description() << "\n";
        out << "failed\n";
        status = 1;
    }
    out.flush();
    // Whatever the answer, the tool stays until the caller lets go of its standard input, so that
    // the caller reads the answer from a process that is still there.
    char buffer[256];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EINTR)) {
            break;
        }
    }
    return status;
}

// Level and message pairs; nothing is logged unless every level is one.
int logLines(const QStringList& pairs) {
    if (pairs.isEmpty() || pairs.size() % 2 != 0) {
        return usage();
    }
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        if (pairs.at(i) != u"info" && pairs.at(i) != u"error") {
            return usage();
        }
    }
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        if (pairs.at(i) == u"info") {
            Log::info(pairs.at(i + 1));
        } else {
            Log::error(pairs.at(i + 1));
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LogFile::installForApplication();
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        return usage();
    }
    const QString command = args.takeFirst();
    if (command == u"session" && args.isEmpty()) {
        return session();
    }
    if (command == u"journal" && args.isEmpty()) {
        return journal();
    }
    if (command == u"clear") {
        return clear(args);
    }
    if (command == u"lock" && args.isEmpty()) {
        return lock();
    }
    if (command == u"path" && args.size() == 1 && args.front().startsWith(u'/')) {
        QTextStream(stdout) << platform::path(args.front()) << "\n";
        return 0;
    }
    if (command == u"log") {
        return logLines(args);
    }
    return usage();
}
