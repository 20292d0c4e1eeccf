#include "app/process/CancellableCommand.h"
#include "app/process/RecoveryLock.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/Processes.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;
using testkit::finish;
using testkit::isAlive;
using testkit::pumpUntil;

using Outcome = std::expected<ShellResult, CommandError>;
using runtime::CancellationToken;
using runtime::Seconds;

// Scripts that write their pid to the file named by their first argument once they ignore
// SIGTERM; the test learns from it that their trap is set.
//
// Runs until the file named by its second argument exists, or for about 20 s at most, so that even
// a failed test leaves nothing running for long.
const QString kStubborn =
    QStringLiteral("trap '' TERM; echo $$ > \"$0\"; i=0; while [ ! -e \"$1\" ] && [ $i -lt 400 ]; "
                   "do sleep 0.05; i=$((i+1)); done; echo released");
// Becomes a sleep that keeps ignoring SIGTERM: only SIGKILL ends it before its 30 s.
const QString kUnkillable = QStringLiteral("trap '' TERM; echo $$ > \"$0\"; exec sleep 30");

// The descriptors of this process that refer to `path`.
int openCopiesOf(const QString& path) {
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(fds.filePath(name)) == path) {
            ++count;
        }
    }
    return count;
}

// Lets the event loop run for a moment, so that whatever was due in it has happened.
void settle() {
    pumpUntil([] { return false; }, 100ms);
}

// A run that goes on while the test drives the clock; its answer lands in `result`.
struct Started {
    std::optional<Outcome> result;
    std::optional<QCoro::Task<void>> task;
    // The child's pid, for the scripts that tell it.
    qint64 pid = 0;
};

// Every time-out, grace and second before SIGKILL is on a manual clock: the children are real,
// their time is not.
class CancellableCommandTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Whatever a failed test left behind goes, and its runs end while the clock they are timed
        // on still exists.
        release();
        for (const auto& started : m_started) {
            if (!hasEnded(*started) && started->pid > 0) {
                ::kill(static_cast<pid_t>(started->pid), SIGKILL);
            }
        }
        EXPECT_TRUE(pumpUntil([&] {
            return std::all_of(m_started.begin(), m_started.end(),
                               [](const auto& started) { return hasEnded(*started); });
        }));
    }

    // Whether the run's child has been seen to end, also after it was handed over.
    static bool hasEnded(const Started& started) {
        if (!started.result) {
            return false;
        }
        const auto* handedOver = started.result->has_value()
                                     ? nullptr
                                     : started.result->error().as<CommandStillRunningError>();
        return handedOver == nullptr || handedOver->command->status().has_value();
    }

    Outcome run(const QString& exe, const QStringList& args, Seconds timeout, StopPolicy stop,
                std::optional<RecoveryLockHandle> holding = std::nullopt,
                CancellationToken cancel = {}) {
        return finish(m_runner.run(exe, args, timeout, stop, std::move(holding), cancel));
    }

    Started& start(const QString& exe, const QStringList& args, Seconds timeout, StopPolicy stop,
                   std::optional<RecoveryLockHandle> holding = std::nullopt,
                   CancellationToken cancel = {}) {
        auto started = std::make_unique<Started>();
        started->task.emplace(testkit::storeResult(
            m_runner.run(exe, args, timeout, stop, std::move(holding), cancel), started->result));
        m_started.push_back(std::move(started));
        return *m_started.back();
    }

    // Starts one of the scripts above and waits until it ignores SIGTERM.
    Started& startScript(const QString& script, Seconds timeout, StopPolicy stop,
                         std::optional<RecoveryLockHandle> holding = std::nullopt,
                         CancellationToken cancel = {}) {
        const QString pidFile = m_dir.filePath(QStringLiteral("pid-%1").arg(m_started.size()));
        Started& started = start("/bin/sh", {"-c", script, pidFile, releaseFile()}, timeout, stop,
                                 std::move(holding), cancel);
        QByteArray pid;
        EXPECT_TRUE(pumpUntil([&] {
            QFile file(pidFile);
            pid = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return pid.endsWith('\n');
        }));
        started.pid = pid.trimmed().toLongLong();
        m_lastCommand = "/bin/sh -c " + script + " " + pidFile + " " + releaseFile();
        return started;
    }

    static bool finishes(Started& started, std::chrono::milliseconds limit = 5s) {
        return pumpUntil([&] { return started.result.has_value(); }, limit);
    }

    QString releaseFile() const { return m_dir.filePath("release"); }
    void release() {
        QFile file(releaseFile());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }

    RecoveryLockHandle acquire() {
        auto acquired = finish(m_lock.acquire(Seconds(0), Seconds(0.05)));
        EXPECT_TRUE(acquired.has_value());
        return acquired->handle();
    }
    bool lockIsFree() {
        auto acquired = finish(m_lock.acquire(Seconds(0), Seconds(0.05)));
        return acquired.has_value();
    }

    QTemporaryDir m_dir;
    RecoveryLock m_lock{m_dir.filePath(".recovery.lock")};
    runtime::ManualClock m_clock;
    CancellableCommand m_runner{m_clock};
    std::vector<std::unique_ptr<Started>> m_started;
    QString m_lastCommand;
};

TEST_F(CancellableCommandTest, RunsToCompletionOrReportsALaunchFailure) {
    auto echo = run("/bin/echo", {"hi"}, Seconds(5), StopPolicy::terminateThenKill());
    ASSERT_TRUE(echo.has_value());
    EXPECT_EQ(*echo, (ShellResult{0, "hi\n", ""}));

    auto status = run("/bin/sh", {"-c", "echo e >&2; exit 3"}, Seconds(5),
                      StopPolicy::terminateOnly(Seconds(2)));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ShellResult{3, "", "e\n"}));
    EXPECT_EQ(m_clock.pendingCount(), 0u) << "a finished run leaves no deadline behind";

    auto missing = run("/nonexistent", {}, Seconds(5), StopPolicy::terminateThenKill());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(),
              CommandError(ShellError::launchFailed("/nonexistent", "No such file or directory")));
}

TEST_F(CancellableCommandTest, TimesOutWithSigtermAtTheDeadline) {
    Started& terminated = start("/bin/sleep", {"30"}, Seconds(1), StopPolicy::terminateThenKill());
    m_clock.advance(Seconds(0.9));
    settle();
    EXPECT_FALSE(terminated.result.has_value()) << "before its deadline";
    m_clock.advance(Seconds(0.1));
    ASSERT_TRUE(finishes(terminated));
    ASSERT_FALSE(terminated.result->has_value());
    EXPECT_EQ(terminated.result->error(),
              CommandError(ShellTimeoutError::timedOut("/bin/sleep", Seconds(1))));

    // Handling SIGTERM, even within the grace, is still a time-out.
    Started& handled =
        startScript("trap 'exit 0' TERM; echo $$ > \"$0\"; while :; do sleep 0.05; done",
                    Seconds(0.3), StopPolicy::terminateOnly(Seconds(2)));
    m_clock.advance(Seconds(0.3));
    ASSERT_TRUE(finishes(handled));
    ASSERT_FALSE(handled.result->has_value());
    EXPECT_EQ(handled.result->error(),
              CommandError(ShellTimeoutError::timedOut("/bin/sh", Seconds(0.3))));
}

TEST_F(CancellableCommandTest, KillsAChildThatIgnoresSigtermOneSecondAfterTheTimeOut) {
    Started& killed = startScript(kUnkillable, Seconds(0.3), StopPolicy::terminateThenKill());
    m_clock.advance(Seconds(0.3));
    m_clock.advance(Seconds(0.999));
    settle();
    EXPECT_TRUE(isAlive(killed.pid)) << "SIGTERM alone does not end it";
    EXPECT_FALSE(killed.result.has_value());

    m_clock.advance(Seconds(0.001));
    ASSERT_TRUE(finishes(killed)) << "no SIGKILL one second after SIGTERM";
    ASSERT_FALSE(killed.result->has_value());
    EXPECT_EQ(killed.result->error(),
              CommandError(ShellTimeoutError::timedOut("/bin/sh", Seconds(0.3))));
    EXPECT_FALSE(isAlive(killed.pid));
}

TEST_F(CancellableCommandTest, HandsOverAChildThatOutlivesItsGraceStillHoldingTheLock) {
    RecoveryLockHandle handle = acquire();
    Started& started =
        startScript(kStubborn, Seconds(1), StopPolicy::terminateOnly(Seconds(2)), handle);
    m_clock.advance(Seconds(1));
    m_clock.advance(Seconds(1.999));
    settle();
    EXPECT_FALSE(started.result.has_value()) << "still within its grace";
    m_clock.advance(Seconds(0.001));
    ASSERT_TRUE(finishes(started));

    const Outcome& result = *started.result;
    ASSERT_FALSE(result.has_value());
    const auto* error = result.error().as<CommandStillRunningError>();
    ASSERT_NE(error, nullptr) << result.error().description().toStdString();
    ASSERT_NE(error->command, nullptr);
    const UnfinishedCommand& command = *error->command;
    EXPECT_EQ(command.pid(), started.pid);
    EXPECT_EQ(error->reason, CommandStillRunningError::Reason::timeout(Seconds(1)));
    EXPECT_EQ(error->grace, Seconds(2));
    EXPECT_EQ(error->description(),
              "`" + m_lastCommand + "` (pid " + QString::number(command.pid()) +
                  ") did not finish within 1 s and did not stop on SIGTERM within 2 s; it is "
                  "left running, not killed");

    // Alive, ours, and proven by its identity.
    const ProcessLookup lookup = SignalProcessControl::processTableState(command.pid());
    ASSERT_NE(lookup.state(), nullptr);
    EXPECT_EQ(lookup.state()->ppid, ::getpid());
    ASSERT_TRUE(command.identity().has_value());
    EXPECT_EQ(*command.identity(), lookup.state()->identity);
    EXPECT_FALSE(command.status().has_value());

    // The child keeps the lock after the caller lets go of its own handle; this process holds
    // no copy of it any more.
    handle.release();
    EXPECT_EQ(openCopiesOf(m_lock.path), 0);
    EXPECT_FALSE(lockIsFree());

    release();
    auto waiting = error->command->waitUntilExit();
    QCoro::waitFor(std::move(waiting));
    EXPECT_EQ(command.status(), 0);
    EXPECT_TRUE(lockIsFree());
}

TEST_F(CancellableCommandTest, CancellationStopsTheChildAndWinsOverATimeOut) {
    CancellationToken cancel;
    Started& stillRunning = startScript(
        kStubborn, Seconds(30), StopPolicy::terminateOnly(Seconds(0.5)), std::nullopt, cancel);
    cancel.cancel();
    m_clock.advance(Seconds(0.499));
    settle();
    EXPECT_FALSE(stillRunning.result.has_value()) << "still within its grace";
    m_clock.advance(Seconds(0.001));
    ASSERT_TRUE(finishes(stillRunning));
    ASSERT_FALSE(stillRunning.result->has_value());
    const auto* error = stillRunning.result->error().as<CommandStillRunningError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->reason, CommandStillRunningError::Reason::cancelled());
    EXPECT_TRUE(error->description().endsWith(
        ") was cancelled and did not stop on SIGTERM within 0 s; it is left running, not killed"));
    release();
    auto waiting = error->command->waitUntilExit();
    QCoro::waitFor(std::move(waiting));
    EXPECT_EQ(error->command->status(), 0);

    // Timed out at 0.2 s and cancelled at 0.5 s: the cancellation is what is reported, and
    // SIGKILL still follows the first SIGTERM by one second.
    CancellationToken late;
    Started& both =
        startScript(kUnkillable, Seconds(0.2), StopPolicy::terminateThenKill(), std::nullopt, late);
    m_clock.advance(Seconds(0.5));
    late.cancel();
    m_clock.advance(Seconds(0.69));
    settle();
    EXPECT_TRUE(isAlive(both.pid));
    m_clock.advance(Seconds(0.01));
    ASSERT_TRUE(finishes(both));
    ASSERT_FALSE(both.result->has_value());
    EXPECT_EQ(both.result->error(), CommandError(CommandError::Cancelled{"/bin/sh"}));
}

TEST_F(CancellableCommandTest, LaunchesNothingWhenCancelledFirstOrTheLockIsGone) {
    const QString marker = m_dir.filePath("launched");
    const QStringList touch = {"-c", "touch \"$0\"", marker};

    // Cancelled with the lock to hand over: no copy of it is left behind either.
    RecoveryLockHandle handle = acquire();
    CancellationToken cancelled;
    cancelled.cancel();
    auto before =
        run("/bin/sh", touch, Seconds(5), StopPolicy::terminateThenKill(), handle, cancelled);
    ASSERT_FALSE(before.has_value());
    EXPECT_EQ(before.error(), CommandError(CommandError::Cancelled{"/bin/sh"}));
    EXPECT_EQ(openCopiesOf(m_lock.path), 1) << "only the caller's own handle";

    handle.release();
    auto released =
        run("/bin/sh", touch, Seconds(5), StopPolicy::terminateOnly(Seconds(2)), handle);
    ASSERT_FALSE(released.has_value());
    EXPECT_EQ(released.error().description(),
              "could not launch /bin/sh: the recovery lock it must hold was already released");

    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_TRUE(lockIsFree());
}

TEST_F(CancellableCommandTest, GivesTheLockToTheChildAsItsStandardInput) {
    const QStringList showInput = {"-c", "readlink /proc/$$/fd/0"};
    auto plain = run("/bin/sh", showInput, Seconds(5), StopPolicy::terminateThenKill());
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->standardOutput, "/dev/null\n");

    RecoveryLockHandle handle = acquire();
    auto holding =
        run("/bin/sh", showInput, Seconds(5), StopPolicy::terminateOnly(Seconds(2)), handle);
    ASSERT_TRUE(holding.has_value());
    EXPECT_EQ(holding->standardOutput, m_lock.path + "\n");
    EXPECT_EQ(openCopiesOf(m_lock.path), 1) << "the parent's copy is closed after the launch";
    handle.release();
    EXPECT_TRUE(lockIsFree());
}

TEST(UnfinishedCommand, RecordsOnlyTheFirstExitAndReleasesItsWaiters) {
    UnfinishedCommand command("/usr/bin/true", {}, 5, std::nullopt);
    EXPECT_EQ(command.description(), "`/usr/bin/true` (pid 5)");

    bool returned = false;
    auto body = [&]() -> QCoro::Task<void> {
        auto waiting = command.waitUntilExit();
        co_await waiting;
        returned = true;
    };
    auto waiting = body();
    EXPECT_FALSE(returned);
    command.markExited(7);
    command.markExited(0);
    EXPECT_TRUE(returned);
    EXPECT_EQ(command.status(), 7);

    auto again = command.waitUntilExit();
    QCoro::waitFor(std::move(again));
}

} // namespace
} // namespace wyndlark
