#include "app/process/Shell.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>

using namespace wyndlark;

namespace {

std::expected<ShellResult, CommandError> runNow(const QString& exe, const QStringList& args,
                                                double timeout) {
    return QCoro::waitFor(Shell::run(exe, args, timeout));
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(Shell, RunsACommandAndGivesItsStatusAndBothOutputs) {
    auto echo = runNow("/bin/echo", {"hi"}, 5);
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
        auto result = runNow("/bin/sh", args, 5);
        ASSERT_TRUE(result.has_value()) << c.script;
        EXPECT_EQ(*result, c.expected) << c.script;
    }
}

TEST(Shell, DrainsBothPipesTogether) {
    // Far more than a pipe holds on either stream: reading one to its end before the other
    // would leave the child blocked on a full pipe.
    auto result = runNow(
        "/bin/sh", {"-c", "head -c 300000 /dev/zero >&2; head -c 300000 /dev/zero; echo end"}, 10);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(result->standardError.size(), 300000);
    EXPECT_EQ(result->standardOutput.size(), 300004);
}

TEST(Shell, ReportsALaunchFailureWithThePath) {
    for (const QString& exe : {QStringLiteral("/nonexistent/tool"), QStringLiteral("/etc/hosts")}) {
        auto result = runNow(exe, {}, 5);
        ASSERT_FALSE(result.has_value()) << exe.toStdString();
        const auto* error = result.error().as<ShellError>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->exe, exe);
        EXPECT_TRUE(error->description().startsWith("could not launch " + exe + ": "))
            << error->description().toStdString();
    }
}

TEST(Shell, KillsACommandThatIgnoresSigtermOneSecondAfterItsTimeOut) {
    const auto start = std::chrono::steady_clock::now();
    auto result = runNow("/bin/sh", {"-c", "trap '' TERM; echo partial; exec sleep 30"}, 0.5);
    const double elapsed = secondsSince(start);

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), CommandError(ShellTimeoutError::timedOut("/bin/sh", 0.5)));
    EXPECT_GE(elapsed, 1.45);
    EXPECT_LT(elapsed, 10.0);
}

TEST(Shell, ACommandThatHandlesSigtermAndExitsIsNotATimeOut) {
    // Polling sleeps end quickly, so the trap runs soon after SIGTERM arrives.
    auto result = runNow("/bin/sh",
                         {"-c", "trap 'echo bye; exit 0' TERM; while :; do sleep 0.05; done"}, 0.3);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (ShellResult{0, "bye\n", ""}));

    auto terminated = runNow("/bin/sleep", {"30"}, 0.3);
    ASSERT_FALSE(terminated.has_value()) << "a command that dies of SIGTERM timed out";
    EXPECT_NE(terminated.error().as<ShellTimeoutError>(), nullptr);
}

TEST(Shell, DescribesATimeOutInWholeSeconds) {
    EXPECT_EQ(ShellTimeoutError::timedOut("/usr/bin/docker", 2.9).description(),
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
