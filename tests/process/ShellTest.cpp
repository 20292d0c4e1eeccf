#include "app/process/Shell.h"
#include "runtime/MainThread.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/Processes.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace wyndlark;

namespace {

using namespace std::chrono_literals;
using runtime::Seconds;
using testkit::pumpUntil;

using Outcome = std::expected<ShellResult, CommandError>;

Outcome runNow(const QString& exe, const QStringList& args, Seconds timeout) {
    return testkit::finish(Shell::run(exe, args, timeout));
}

// A command that goes on while the test drives its clock by hand.
class ShellTimeOutTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (!m_result && m_pid > 0) {
            ::kill(static_cast<pid_t>(m_pid), SIGKILL);
        }
        EXPECT_TRUE(pumpUntil([&] { return m_result.has_value(); }));
    }

    // Runs `/bin/sh -c script`, which writes its pid to the file named by its first argument once
    // its traps are set, and waits for that.
    void start(const QString& script, Seconds timeout) {
        const QString pidFile = m_dir.filePath("pid");
        m_task.emplace(testkit::storeResult(
            Shell::run("/bin/sh", {"-c", script, pidFile}, timeout, m_clock), m_result));
        QByteArray pid;
        ASSERT_TRUE(pumpUntil([&] {
            QFile file(pidFile);
            pid = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return pid.endsWith('\n');
        }));
        m_pid = pid.trimmed().toLongLong();
    }

    bool finishes() {
        return pumpUntil([&] { return m_result.has_value(); }, 5s);
    }
    void settle() {
        pumpUntil([] { return false; }, 100ms);
    }

    QTemporaryDir m_dir;
    runtime::ManualClock m_clock;
    std::optional<Outcome> m_result;
    std::optional<QCoro::Task<void>> m_task;
    qint64 m_pid = 0;
};

} // namespace

TEST(Shell, RunsACommandAndGivesItsStatusAndBothOutputs) {
    auto echo = runNow("/bin/echo", {"hi"}, Seconds(5));
    ASSERT_TRUE(echo.has_value()) << echo.error().description().toStdString();
    EXPECT_EQ(*echo, (ShellResult{0, "hi\n", ""}));

    struct Case {
        const char* script;
        ShellResult expected;
    };
    const std::vector<Case> cases = {
        // A non-zero status is a result, not an error.
        {"echo out; echo err >&2; exit 3", {3, "out\n", "err\n"}},
        // Dying of a signal before any deadline is not a time-out: the status is the signal.
        {"kill -9 $$", {9, "", ""}},
        // Invalid UTF-8 arrives with replacement characters; nothing is trimmed.
        {"printf 'a\\377b'; printf ' \\n\\n' >&2", {0, QStringLiteral("a\uFFFDb"), " \n\n"}},
        // No shell ever sees the arguments.
        {"printf '%s|' \"$0\" \"$1\"", {0, "$HOME|;rm -rf x|", ""}},
    };
    for (const auto& c : cases) {
        QStringList args = {"-c", c.script};
        if (QString(c.script).contains("$0")) {
            args << "$HOME"
                 << ";rm -rf x";
        }
        auto result = runNow("/bin/sh", args, Seconds(5));
        ASSERT_TRUE(result.has_value()) << c.script;
        EXPECT_EQ(*result, c.expected) << c.script;
    }
}

TEST(Shell, DrainsBothPipesTogether) {
    // Far more than a pipe holds on either stream: reading one to its end before the other
    // would leave the child blocked on a full pipe.
    auto result = runNow("/bin/sh",
                         {"-c", "head -c 300000 /dev/zero >&2; head -c 300000 /dev/zero; echo end"},
                         Seconds(10));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(result->standardError.size(), 300000);
    EXPECT_EQ(result->standardOutput.size(), 300004);
}

// A process that ends while a command runs waits for its answer (every command has a time-out),
// so the coroutine awaiting it finishes instead of being lost with its frame.
TEST(Shell, TheEndOfTheProcessWaitsForACommandStillRunning) {
    std::optional<Outcome> result;
    auto awaiting = testkit::storeResult(
        Shell::run("/bin/sh", {"-c", "sleep 0.3; echo done"}, Seconds(10)), result);
    runtime::WorkerCount::drain(10000);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value()) << result->error().description().toStdString();
    EXPECT_EQ(**result, (ShellResult{0, "done\n", ""}));
}

TEST(Shell, ReportsALaunchFailureWithThePath) {
    for (const QString& exe : {QStringLiteral("/nonexistent/tool"), QStringLiteral("/etc/hosts")}) {
        auto result = runNow(exe, {}, Seconds(5));
        ASSERT_FALSE(result.has_value()) << exe.toStdString();
        const auto* error = result.error().as<ShellError>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->exe, exe);
        EXPECT_TRUE(error->description().startsWith("could not launch " + exe + ": "))
            << error->description().toStdString();
    }
}

TEST_F(ShellTimeOutTest, KillsACommandThatIgnoresSigtermOneSecondAfterItsTimeOut) {
    start("trap '' TERM; echo partial; echo $$ > \"$0\"; exec sleep 30", Seconds(0.5));
    m_clock.advance(Seconds(0.5));
    m_clock.advance(Seconds(0.999));
    settle();
    EXPECT_TRUE(testkit::isAlive(m_pid)) << "SIGTERM alone does not end it";
    EXPECT_FALSE(m_result.has_value());

    m_clock.advance(Seconds(0.001));
    ASSERT_TRUE(finishes()) << "no SIGKILL one second after SIGTERM";
    ASSERT_FALSE(m_result->has_value());
    EXPECT_EQ(m_result->error(),
              CommandError(ShellTimeoutError::timedOut("/bin/sh", Seconds(0.5))));
}

TEST_F(ShellTimeOutTest, ACommandThatHandlesSigtermAndExitsIsNotATimeOut) {
    // Polling sleeps end quickly, so the trap runs soon after SIGTERM arrives.
    start("trap 'echo bye; exit 0' TERM; echo $$ > \"$0\"; while :; do sleep 0.05; done",
          Seconds(0.3));
    m_clock.advance(Seconds(0.3));
    ASSERT_TRUE(finishes());
    ASSERT_TRUE(m_result->has_value()) << m_result->error().description().toStdString();
    EXPECT_EQ(**m_result, (ShellResult{0, "bye\n", ""}));
    EXPECT_EQ(m_clock.pendingCount(), 0u) << "the SIGKILL it escaped is withdrawn";
}

TEST_F(ShellTimeOutTest, ACommandThatDiesOfSigtermAtItsTimeOutTimedOut) {
    start("echo $$ > \"$0\"; exec sleep 30", Seconds(0.3));
    m_clock.advance(Seconds(0.29));
    settle();
    EXPECT_FALSE(m_result.has_value()) << "before its deadline";
    m_clock.advance(Seconds(0.01));
    ASSERT_TRUE(finishes());
    ASSERT_FALSE(m_result->has_value());
    EXPECT_NE(m_result->error().as<ShellTimeoutError>(), nullptr);
}

TEST(Shell, DescribesATimeOutInWholeSeconds) {
    EXPECT_EQ(ShellTimeoutError::timedOut("/usr/bin/docker", Seconds(2.9)).description(),
              "/usr/bin/docker did not finish within 2 s");
    EXPECT_EQ(ShellError::launchFailed("/x", "No such file or directory").description(),
              "could not launch /x: No such file or directory");
}

TEST(Shell, LocatesTheFirstExecutableCandidate) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath("plain");
    const QString first = dir.filePath("first");
    const QString second = dir.filePath("second");
    for (const QString& path : {plain, first, second}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const auto exec = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(first, exec);
    QFile::setPermissions(second, exec);
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkdir(folder));

    EXPECT_EQ(Shell::locate({dir.filePath("missing"), plain, folder}), std::nullopt);
    EXPECT_EQ(Shell::locate({}), std::nullopt);
    EXPECT_EQ(Shell::locate({dir.filePath("missing"), folder, first, second}), first);
}
