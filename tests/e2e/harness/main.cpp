// The session manager driven from standard input, for end-to-end tests, over the application's
// own composition root: the same objects the application builds, with decorators for the fault
// points and a notifier that also prints. Commands, one a line: `start S`, `extend S`,
// `end REASON`, `lowpower on|off`, `reconcile` (the launch reconcile, which prints "reconciled"
// when it has run), `quit`. Every published change, notification and outcome is printed as one
// line. WYNDLARK_HARNESS_FAULT names a point where it prints "fault: <point>" and stops dead,
// so a test can kill it there; WYNDLARK_HARNESS_NO_HELPER keeps it from registering the helper
// daemon.

#include "app/session/SessionManager.h"
#include "app/shell/composition/CompositionRoot.h"
#include "app/state/JsonCodec.h"
#include "app/state/LogFile.h"
#include "runtime/Log.h"
#include "runtime/Spawn.h"
#include "runtime/Text.h"
#include "support/SignedBundle.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <unistd.h>

namespace wyndlark {
namespace {

// Flushed on every line, so a test reading the pipe sees each line at once, even when the process
// then halts at a fault point and is killed.
void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The fault point chosen for this run; empty for none.
QString faultPoint() {
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("WYNDLARK_HARNESS_FAULT"));
}

// Stops dead at `point` when it is the chosen one: the process then waits to be killed.
void faultAt(const QString& point) {
    // Each call reads the environment again; only the point named there halts.
    if (faultPoint() != point) {
        return;
    }
    say(QStringLiteral("fault: ") + point);
    // pause() returns only after a handled signal, so the loop keeps the process halted here; its
    // event loop never runs again and the test kills it.
    for (;;) {
        ::pause();
    }
}

// Forwards each call to the live sleep guard and halts around changes: restoring sleep halts at
// "before-sleep-restore" before the live call and at "after-sleep-restore" after it, while
// disabling sleep halts only afterwards at "sleep-disabled".
class FaultySleepGuard final : public SleepGuarding {
public:
    explicit FaultySleepGuard(const SleepGuarding& inner)
        : m_inner(inner) {}

    Result<void> setSleepDisabled(bool disabled, RecoveryLock::Held held,
                                  runtime::CancellationToken cancel) const override {
        if (!disabled) {
            faultAt(QStringLiteral("before-sleep-restore"));
        }
        // Awaited before the fault point, so the point marks a change the live guard has finished.
        auto changing = m_inner.setSleepDisabled(disabled, std::move(held), std::move(cancel));
        auto result = co_await changing;
        faultAt(disabled ? QStringLiteral("sleep-disabled")
                         : QStringLiteral("after-sleep-restore"));
        co_return result;
    }
    Result<bool> isSleepDisabled(runtime::CancellationToken cancel) const override {
        auto reading = m_inner.isSleepDisabled(std::move(cancel));
        co_return co_await reading;
    }
    Result<void> setLowPowerMode(bool on, RecoveryLock::Held held,
                                 runtime::CancellationToken cancel) const override {
        if (!on) {
            faultAt(QStringLiteral("before-lowpower-restore"));
        }
        auto changing = m_inner.setLowPowerMode(on, std::move(held), std::move(cancel));
        auto result = co_await changing;
        // Turning Low Power Mode on has no fault point; only the restore is marked, before and
        // after.
        if (!on) {
            faultAt(QStringLiteral("after-lowpower-restore"));
        }
        co_return result;
    }
    Result<bool> isLowPowerModeOn(runtime::CancellationToken cancel) const override {
        auto reading = m_inner.isLowPowerModeOn(std::move(cancel));
        co_return co_await reading;
    }
    Result<void> holdLease(runtime::WallTime until) const override {
        auto holding = m_inner.holdLease(until);
        auto result = co_await holding;
        // Halts once the lease has been held, whatever its result.
        faultAt(QStringLiteral("lease-held"));
        co_return result;
    }
    Result<void> revertOrphanedLease(RecoveryLock::Held held) const override {
        auto reverting = m_inner.revertOrphanedLease(std::move(held));
        co_return co_await reverting;
    }

private:
    const SleepGuarding& m_inner;
};

// Forwards arming to the live backstop, halting just before it and just after it.
class FaultyBackstop final : public BackstopScheduling {
public:
    explicit FaultyBackstop(BackstopScheduling& inner)
        : m_inner(inner) {}

    QCoro::Task<std::expected<void, BackstopError>> arm() override {
        // The start arms right after it journaled its intent.
        faultAt(QStringLiteral("journal-written"));
        auto arming = m_inner.arm();
        auto result = co_await arming;
        // Reached only after the live arm has completed.
        faultAt(QStringLiteral("backstop-armed"));
        co_return result;
    }

private:
    BackstopScheduling& m_inner;
};

// Forwards process signals; suspend is marked after it returns, resume before and after, and
// cancelStops passes straight through.
class FaultyProcessControl final : public ProcessSignaling {
public:
    explicit FaultyProcessControl(ProcessSignaling& inner)
        : m_inner(inner) {}

    SuspendReport suspend(const std::vector<FrozenProcess>& processes,
                          const ExpectedParents& parents) override {
        SuspendReport report = m_inner.suspend(processes, parents);
        // The stop signals have been sent by the time this point halts.
        faultAt(QStringLiteral("after-sigstop"));
        return report;
    }
    ResumeReport resume(const std::vector<FrozenProcess>& processes) override {
        faultAt(QStringLiteral("before-resume"));
        ResumeReport report = m_inner.resume(processes);
        faultAt(QStringLiteral("after-resume"));
        return report;
    }
    ResumeReport cancelStops(const std::vector<FrozenProcess>& processes) override {
        return m_inner.cancelStops(processes);
    }

private:
    ProcessSignaling& m_inner;
};

class FaultyAppNap final : public AppNapPreferencing {
public:
    explicit FaultyAppNap(AppNapPreferencing& inner)
        : m_inner(inner) {}

    std::expected<std::optional<bool>, AppNapError>
    readSleepDisabled(const QString& bundleId) override {
        return m_inner.readSleepDisabled(bundleId);
    }
    std::expected<void, AppNapError> writeSleepDisabled(std::optional<bool> value,
                                                        const QString& bundleId) override {
        // The override is journaled before it is written.
        if (value == std::optional(true)) {
            faultAt(QStringLiteral("before-appnap-write"));
        }
        return m_inner.writeSleepDisabled(value, bundleId);
    }

private:
    AppNapPreferencing& m_inner;
};

class PrintingNotifier final : public Notifying {
public:
    explicit PrintingNotifier(Notifying& inner)
        : m_inner(inner) {}

    void post(const QString& title, const QString& body) override {
        m_inner.post(title, body);
        // Printed after the live post, as "notification: title | body".
        say(QStringLiteral("notification: ") + title + QStringLiteral(" | ") + body);
    }

private:
    Notifying& m_inner;
};

QString describeSession(const OptionalSession& session) {
    if (!session) {
        return QStringLiteral("none");
    }
    // Printed as "none" or as "<start> to <end>" in ISO 8601.
    return text::iso8601(session->startedAt) + QStringLiteral(" to ") +
           text::iso8601(session->endsAt);
}

QString compactJournal(const RuntimeState& journal) {
    // simplified() collapses the document's newlines and indentation into single spaces, so the
    // whole journal prints as one "state:" line.
    const auto encoded = JsonCodec<RuntimeState>::encode(journal, {});
    return encoded ? QString::fromUtf8(json::writeDocument(encoded->toObject())).simplified()
                   : QStringLiteral("<unencodable>");
}

void printChanges(SessionManager& manager) {
    QObject::connect(&manager, &SessionManager::sessionChanged, [&manager] {
        say(QStringLiteral("session: ") + describeSession(manager.session()));
        if (manager.session()) {
            // Halts as soon as a session is published as running.
            faultAt(QStringLiteral("session-running"));
        }
    });
    QObject::connect(&manager, &SessionManager::stateChanged, [&manager] {
        say(QStringLiteral("state: ") + compactJournal(manager.state()));
        // A freeze is confirmed once its pids are journaled with their identity.
        if (std::ranges::any_of(manager.state().frozenProcesses, [](const FrozenProcess& entry) {
                return entry.identity.has_value();
            })) {
            faultAt(QStringLiteral("freeze-confirmed"));
        }
    });
    QObject::connect(&manager, &SessionManager::remainingTextChanged,
                     [&manager] { say(QStringLiteral("remaining: ") + manager.remainingText()); });
    QObject::connect(&manager, &SessionManager::countdownTextChanged,
                     [&manager] { say(QStringLiteral("countdown: ") + manager.countdownText()); });
    QObject::connect(&manager, &SessionManager::scheduledDeadlineChanged, [&manager] {
        const auto& deadline = manager.scheduledDeadline();
        say(QStringLiteral("deadline: ") +
            (deadline ? text::iso8601(*deadline) : QStringLiteral("none")));
    });
    // Absent texts are printed as "none".
    const auto optional = [](const OptionalText& text) {
        return text.value_or(QStringLiteral("none"));
    };
    QObject::connect(&manager, &SessionManager::lastErrorChanged, [&manager, optional] {
        say(QStringLiteral("lastError: ") + optional(manager.lastError()));
    });
    QObject::connect(&manager, &SessionManager::helperLostWarningChanged, [&manager, optional] {
        say(QStringLiteral("helperLostWarning: ") + optional(manager.helperLostWarning()));
    });
    QObject::connect(&manager, &SessionManager::commandWarningChanged, [&manager, optional] {
        say(QStringLiteral("commandWarning: ") + optional(manager.commandWarning()));
    });
    QObject::connect(&manager, &SessionManager::foreignSleepWarningChanged, [&manager, optional] {
        say(QStringLiteral("foreignSleepWarning: ") + optional(manager.foreignSleepWarning()));
    });
}

// Runs one command line to its end.
QCoro::Task<void> run(SessionManager& manager, QString line) {
    // value() gives an empty string for a missing word; "start 90" gives verb "start" and argument
    // "90".
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    const QString verb = words.value(0);
    const QString argument = words.value(1);
    if ((verb == u"start" || verb == u"extend") && words.size() == 2) {
        bool ok = false;
        const double seconds = argument.toDouble(&ok);
        if (!ok) {
            say(QStringLiteral("error: not a number of seconds: ") + argument);
            co_return;
        }
        auto running = verb == u"start" ? manager.start(seconds) : manager.extend(seconds);
        co_await running;
        // Printed after the manager's task completes, so a test can wait for "done: start 90".
        say(QStringLiteral("done: ") + line);
        co_return;
    }
    if (verb == u"end" && words.size() == 2) {
        // A word endReasonFromRawValue does not know prints an error and ends nothing.
        const auto reason = endReasonFromRawValue(argument);
        if (!reason) {
            say(QStringLiteral("error: not an end reason: ") + argument);
            co_return;
        }
        auto ending = manager.end(*reason);
        const EndOutcome outcome = co_await ending;
        say(QStringLiteral("outcome: ") + outcome.description());
        co_return;
    }
    if (verb == u"lowpower" && (argument == u"on" || argument == u"off")) {
        auto switching = manager.setLowPower(argument == u"on");
        // The result tells whether the mode was switched, printed as "switched" or "not switched".
        const bool switched = co_await switching;
        say(QStringLiteral("lowpower: ") +
            (switched ? QStringLiteral("switched") : QStringLiteral("not switched")));
        co_return;
    }
    if (verb == u"reconcile" && words.size() == 1) {
        auto reconciling = manager.reconcile();
        co_await reconciling;
        say(QStringLiteral("reconciled"));
        co_return;
    }
    if (verb == u"quit") {
        // Further words after "quit" are ignored; the event loop ends once control returns to it.
        QCoreApplication::quit();
        co_return;
    }
    // Any other line, wrong word counts included, is answered with this error.
    say(QStringLiteral("error: unknown command: ") + line);
}

// Reads standard input a line at a time and runs the commands one after the other.
class CommandReader : public QObject {
public:
    explicit CommandReader(SessionManager& manager)
        : m_manager(manager)
        , m_notifier(STDIN_FILENO, QSocketNotifier::Read) {
        // The notifier fires whenever standard input has data or reaches its end.
        QObject::connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readable(); });
    }

private:
    void readable() {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // A read of 0 bytes is end of input and a negative count an error; both disable the
        // notifier so it stops firing, and mark the end.
        if (count <= 0) {
            m_notifier.setEnabled(false);
            m_eof = true;
        } else {
            // Bytes are kept until their newline comes: reads "sta" then "rt 90\nend" give the
            // line "start 90" and leave "end" waiting.
            m_pending.append(buffer, static_cast<int>(count));
        }
        while (true) {
            const qsizetype newline = m_pending.indexOf('\n');
            if (newline < 0) {
                break;
            }
            // Trimmed, and blank lines are dropped; text after the last newline stays in m_pending
            // and is not run.
            const QString line = QString::fromUtf8(m_pending.left(newline)).trimmed();
            m_pending.remove(0, newline + 1);
            if (!line.isEmpty()) {
                m_lines.push_back(line);
            }
        }
        next();
    }

    void next() {
        // One command at a time; lines read meanwhile wait in m_lines, in order.
        if (m_busy) {
            return;
        }
        if (m_lines.empty()) {
            // Input has ended and nothing is left, so the harness quits once the last command has
            // finished.
            if (m_eof) {
                QCoreApplication::quit();
            }
            return;
        }
        m_busy = true;
        const QString line = m_lines.front();
        m_lines.pop_front();
        // When the command's task ends it clears m_busy and takes the next line, so commands run
        // strictly one after another.
        auto started = runtime::spawn([this, line]() -> QCoro::Task<void> {
            auto running = run(m_manager, line);
            co_await running;
            m_busy = false;
            next();
        });
    }

    SessionManager& m_manager;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
    std::deque<QString> m_lines;
    bool m_busy = false;
    bool m_eof = false;
};

int harness(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Exit code 2 for setup failures, before any object is built.
    if (const QString error = testkit::signThisProcessAsApp(); !error.isEmpty()) {
        say(QStringLiteral("error: could not sign the harness: ") + error);
        return 2;
    }
    const Paths paths = Paths::fromEnvironment(QProcessEnvironment::systemEnvironment());
    if (const auto created = paths.createDirectories(); !created) {
        say(QStringLiteral("error: ") + created.error().description());
        return 2;
    }
    LogFile::installForApplication();

    // The built bundle's daemon, registered as the application registers it at launch;
    // WYNDLARK_HARNESS_NO_HELPER leaves it as it is, so that changes go through sudo.
    const QString bundle = QString::fromUtf8(build::kBuildBundle);
    const bool noHelper = QProcessEnvironment::systemEnvironment().contains(
        QStringLiteral("WYNDLARK_HARNESS_NO_HELPER"));
    // Each wrapper decorates the live object the composition root builds, so the manager works
    // through the fault points and the printing notifier.
    CompositionRoot::Wrappers wrappers;
    wrappers.sleepGuard = [](SleepGuarding& live) {
        return std::make_unique<FaultySleepGuard>(live);
    };
    wrappers.backstop = [](BackstopScheduling& live) {
        return std::make_unique<FaultyBackstop>(live);
    };
    wrappers.processControl = [](ProcessSignaling& live) {
        return std::make_unique<FaultyProcessControl>(live);
    };
    wrappers.appNap = [](AppNapPreferencing& live) { return std::make_unique<FaultyAppNap>(live); };
    wrappers.notifier = [](Notifying& live) { return std::make_unique<PrintingNotifier>(live); };
    CompositionRoot root(paths, std::move(wrappers), bundle);
    const SMAppServiceHelperDaemon& daemon = root.helperDaemon();
    // Registers only when the daemon is not already enabled, and prints whether registering
    // worked.
    if (!noHelper && daemon.status() != LoginItemStatus(LoginItemStatus::Enabled{})) {
        const auto registered = daemon.registerService();
        say(QStringLiteral("helper: ") +
            (registered ? QStringLiteral("registered") : registered.error().description()));
    }
    SessionManager& manager = root.manager();
    // Signals are connected before the reader exists and "ready" is printed, so a test that waits
    // for "ready" sees every change its first command causes.
    printChanges(manager);
    CommandReader reader(manager);
    say(QStringLiteral("ready"));
    return app.exec();
}

} // namespace
} // namespace wyndlark

int main(int argc, char** argv) {
    return wyndlark::harness(argc, argv);
}
