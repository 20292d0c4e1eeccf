#include "app/process/CancellableCommand.h"
#include "app/process/RecoveryLock.h"
#include "app/process/SignalProcessControl.h"
#include "runtime/Sleep.h"
#include "support/EventLoop.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::finish;
using testkit::pumpUntil;

using Outcome = std::expected<ShellResult, CommandError>;
using runtime::CancellationToken;

// Ignores SIGTERM, says so by creating the file named by its second argument, and runs until
// the file named by its first one exists, or for about 20 s at most, so that even a failed test
// leaves nothing running for long.
const QString kStubborn =
    QStringLiteral("trap '' TERM; : > \"$1\"; i=0; while [ ! -e \"$0\" ] && [ $i -lt 400 ]; do "
                   "sleep 0.05; i=$((i+1)); done; echo released");

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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

class CancellableCommandTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Whatever a failed test left behind, let the stubborn children go and see them gone
        // before their release file is removed with the folder.
        release();
        for (qint32 pid : m_children) {
            QDeadlineTimer deadline(5000);
            while (SignalProcessControl::processTableState(pid).state() != nullptr &&
                   !deadline.hasExpired()) {
                QThread::msleep(10);
            }
        }
    }

    Outcome run(const QString& exe, const QStringList& args, double timeout, StopPolicy stop,
                std::optional<RecoveryLockHandle> holding = std::nullopt,
                CancellationToken cancel = {}) {
        return QCoro::waitFor(m_runner.run(exe, args, timeout, stop, std::move(holding), cancel));
    }

    // Runs kStubborn. Its deadline is armed, and `cancel` cancelled `cancelAfterReadyMs` later
    // if given, only once it has set its trap: a SIGTERM sent before that would simply
    // end it.
    Outcome runStubborn(double timeout, StopPolicy stop,
                        std::optional<RecoveryLockHandle> holding = std::nullopt,
                        CancellationToken cancel = {},
                        std::optional<int> cancelAfterReadyMs = std::nullopt) {
        const QString ready = readyFile();
        QFile::remove(ready);
        CancellableCommand runner;
        runner.beforeDeadline = [ready, cancel, cancelAfterReadyMs]() -> QCoro::Task<void> {
            while (!QFile::exists(ready)) {
                auto pause = runtime::sleep(runtime::Clock::live(), runtime::Seconds(0.01));
                co_await std::move(pause);
            }
            if (cancelAfterReadyMs) {
                QTimer::singleShot(*cancelAfterReadyMs, [cancel] { cancel.cancel(); });
            }
        };
        return QCoro::waitFor(runner.run("/bin/sh", {"-c", kStubborn, releaseFile(), ready},
                                         timeout, stop, std::move(holding), cancel));
    }

    QString readyFile() const { return m_dir.filePath("ready"); }
    QString releaseFile() const { return m_dir.filePath("release"); }
    void release() {
        QFile file(releaseFile());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }

    RecoveryLockHandle acquire() {
        auto acquired = finish(m_lock.acquire(0, runtime::Seconds(0.05)));
        EXPECT_TRUE(acquired.has_value());
        return *acquired;
    }
    bool lockIsFree() {
        auto acquired = finish(m_lock.acquire(0, runtime::Seconds(0.05)));
        return acquired.has_value();
    }

    QTemporaryDir m_dir;
    RecoveryLock m_lock{m_dir.filePath(".recovery.lock")};
    CancellableCommand m_runner;
    std::vector<qint32> m_children;
};

TEST_F(CancellableCommandTest, RunsToCompletionOrReportsALaunchFailure) {
    auto echo = run("/bin/echo", {"hi"}, 5, StopPolicy::terminateThenKill());
    ASSERT_TRUE(echo.has_value());
    EXPECT_EQ(*echo, (ShellResult{0, "hi\n", ""}));

    auto status = run("/bin/sh", {"-c", "echo e >&2; exit 3"}, 5, StopPolicy::terminateOnly(2));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ShellResult{3, "", "e\n"}));

    auto missing = run("/nonexistent", {}, 5, StopPolicy::terminateThenKill());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(),
              CommandError(ShellError::launchFailed("/nonexistent", "No such file or directory")));
}

TEST_F(CancellableCommandTest, TimesOutWithSigtermAndKillsOneSecondLaterWhenAllowed) {
    auto terminated = run("/bin/sleep", {"30"}, 1, StopPolicy::terminateThenKill());
    ASSERT_FALSE(terminated.has_value());
    EXPECT_EQ(terminated.error(), CommandError(ShellTimeoutError::timedOut("/bin/sleep", 1)));

    const auto start = std::chrono::steady_clock::now();
    auto killed = runStubborn(0.3, StopPolicy::terminateThenKill());
    ASSERT_FALSE(killed.has_value());
    EXPECT_NE(killed.error().as<ShellTimeoutError>(), nullptr);
    EXPECT_GE(secondsSince(start), 1.25);

    // Handling SIGTERM within the grace is still a time-out.
    auto handled = run("/bin/sh", {"-c", "trap 'exit 0' TERM; while :; do sleep 0.05; done"}, 0.3,
                       StopPolicy::terminateOnly(2));
    ASSERT_FALSE(handled.has_value());
    EXPECT_EQ(handled.error(), CommandError(ShellTimeoutError::timedOut("/bin/sh", 0.3)));
}

TEST_F(CancellableCommandTest, HandsOverAChildThatOutlivesItsGraceStillHoldingTheLock) {
    RecoveryLockHandle handle = acquire();
    const auto start = std::chrono::steady_clock::now();
    auto result = runStubborn(1, StopPolicy::terminateOnly(2), handle);
    const double elapsed = secondsSince(start);

    ASSERT_FALSE(result.has_value());
    const auto* error = result.error().as<CommandStillRunningError>();
    ASSERT_NE(error, nullptr) << result.error().description().toStdString();
    ASSERT_NE(error->command, nullptr);
    const UnfinishedCommand& command = *error->command;
    m_children.push_back(command.pid());
    EXPECT_GE(elapsed, 2.9);
    EXPECT_EQ(error->reason, CommandStillRunningError::Reason::timeout(1));
    EXPECT_EQ(error->grace, 2);
    EXPECT_EQ(error->description(),
              "`/bin/sh -c " + kStubborn + " " + releaseFile() + " " + readyFile() + "` (pid " +
                  QString::number(command.pid()) +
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
    auto stillRunning = runStubborn(30, StopPolicy::terminateOnly(0.5), std::nullopt, cancel, 0);
    ASSERT_FALSE(stillRunning.has_value());
    const auto* error = stillRunning.error().as<CommandStillRunningError>();
    ASSERT_NE(error, nullptr);
    m_children.push_back(error->command->pid());
    EXPECT_EQ(error->reason, CommandStillRunningError::Reason::cancelled());
    EXPECT_TRUE(error->description().endsWith(
        ") was cancelled and did not stop on SIGTERM within 0 s; it is left running, not killed"));
    release();
    auto waiting = error->command->waitUntilExit();
    QCoro::waitFor(std::move(waiting));
    EXPECT_EQ(error->command->status(), 0);

    // Timed out at 0.2 s, cancelled at 0.5 s, killed 1 s after the first SIGTERM.
    QFile::remove(releaseFile());
    CancellationToken late;
    auto both = runStubborn(0.2, StopPolicy::terminateThenKill(), std::nullopt, late, 500);
    ASSERT_FALSE(both.has_value());
    EXPECT_EQ(both.error(), CommandError(CommandError::Cancelled{"/bin/sh"}));
}

TEST_F(CancellableCommandTest, LaunchesNothingWhenCancelledFirstOrTheLockIsGone) {
    const QString marker = m_dir.filePath("launched");
    const QStringList touch = {"-c", "touch \"$0\"", marker};

    CancellationToken cancelled;
    cancelled.cancel();
    auto before =
        run("/bin/sh", touch, 5, StopPolicy::terminateThenKill(), std::nullopt, cancelled);
    ASSERT_FALSE(before.has_value());
    EXPECT_EQ(before.error(), CommandError(CommandError::Cancelled{"/bin/sh"}));

    // Cancelled while the launch is being prepared, with the lock to hand over: the copy made
    // for the child is closed again.
    RecoveryLockHandle handle = acquire();
    CancellationToken during;
    CancellableCommand hooked;
    hooked.beforeLaunch = [during]() -> QCoro::Task<void> {
        during.cancel();
        co_return;
    };
    auto hookedRun = QCoro::waitFor(
        hooked.run("/bin/sh", touch, 5, StopPolicy::terminateThenKill(), handle, during));
    ASSERT_FALSE(hookedRun.has_value());
    EXPECT_NE(hookedRun.error().as<CommandError::Cancelled>(), nullptr);
    EXPECT_EQ(openCopiesOf(m_lock.path), 1) << "only the caller's own handle";

    handle.release();
    auto released = run("/bin/sh", touch, 5, StopPolicy::terminateOnly(2), handle);
    ASSERT_FALSE(released.has_value());
    EXPECT_EQ(released.error().description(),
              "could not launch /bin/sh: the recovery lock it must hold was already released");

    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_TRUE(lockIsFree());
}

TEST_F(CancellableCommandTest, GivesTheLockToTheChildAsItsStandardInput) {
    const QStringList showInput = {"-c", "readlink /proc/$$/fd/0"};
    auto plain = run("/bin/sh", showInput, 5, StopPolicy::terminateThenKill());
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->standardOutput, "/dev/null\n");

    RecoveryLockHandle handle = acquire();
    auto holding = run("/bin/sh", showInput, 5, StopPolicy::terminateOnly(2), handle);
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
        co_await command.waitUntilExit();
        returned = true;
    };
    auto waiting = body();
    EXPECT_FALSE(returned);
    std::thread([&command] { command.markExited(7); }).join();
    command.markExited(0);
    ASSERT_TRUE(pumpUntil([&] { return returned; }));
    EXPECT_EQ(command.status(), 7);

    auto again = command.waitUntilExit();
    QCoro::waitFor(std::move(again));
}

} // namespace
} // namespace wyndlark
