/*
 * Runs real programs through ProcessPmsetRunner and checks the PmsetOutcome of each: Exited with
 * status and output, TimedOut, or CouldNotRun. runOnce starts a run as a QCoro task and pumps the
 * event loop until an outcome arrives, so each case ends before the next begins.
 */
#include "helper/ProcessPmsetRunner.h"
#include "support/EventLoop.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace wyndlark;
using namespace wyndlark::helper;

namespace {

using runtime::Seconds;

// If pumpUntil gives up, the test fails and the result is CouldNotRun "never finished", so a hung
// run cannot be mistaken for a real outcome.
PmsetOutcome runOnce(ProcessPmsetRunner runner, QStringList arguments) {
    std::optional<PmsetOutcome> outcome;
    auto body = [&]() -> QCoro::Task<void> {
        auto run = runner.run(arguments);
        outcome = co_await run;
    };
    auto task = body();
    EXPECT_TRUE(testkit::pumpUntil([&] { return outcome.has_value(); }));
    return outcome.value_or(PmsetOutcome::CouldNotRun{"never finished"});
}

} // namespace

TEST(ProcessPmsetRunner, GivesTheExitStatusWithTheTrimmedMergedOutput) {
    const ProcessPmsetRunner sh("/bin/sh", Seconds(10));
    EXPECT_EQ(runOnce(sh, {"-c", "printf 'x\\n'; exit 1"}),
              PmsetOutcome(PmsetOutcome::Exited{1, "x"}));
    EXPECT_EQ(runOnce(sh, {"-c", "exit 0"}), PmsetOutcome(PmsetOutcome::Exited{0, ""}));
    // Standard output and standard error are merged in the order written, and the trailing newline
    // is trimmed.
    EXPECT_EQ(runOnce(sh, {"-c", "echo out; echo err >&2; exit 3"}),
              PmsetOutcome(PmsetOutcome::Exited{3, "out\nerr"}));
    // Byte 0xFF is not valid UTF-8, so it comes back as U+FFFD ahead of "ok".
    EXPECT_EQ(runOnce(sh, {"-c", "printf '\\377ok'"}),
              PmsetOutcome(PmsetOutcome::Exited{0, "\uFFFDok"}));
    // A child killed by a signal is reported as Exited, with the signal's number (10 for SIGUSR1)
    // as its status.
    EXPECT_EQ(runOnce(sh, {"-c", "kill -USR1 $$"}), PmsetOutcome(PmsetOutcome::Exited{10, ""}))
        << "ended by SIGUSR1";
}

TEST(ProcessPmsetRunner, RunsWithOnlyPathAndLocaleAndNoInput) {
    qputenv("WYNDLARK_SECRET_OF_THE_DAEMON", "x");
    const ProcessPmsetRunner env("/usr/bin/env", Seconds(10));
    // Only LC_ALL=C and PATH reach the child; the variable set just above does not.
    EXPECT_EQ(runOnce(env, {}),
              PmsetOutcome(PmsetOutcome::Exited{0, "LC_ALL=C\nPATH=/usr/bin:/bin"}));
    qunsetenv("WYNDLARK_SECRET_OF_THE_DAEMON");
    // cat returns at once with no output, so the child gets no input to read.
    EXPECT_EQ(runOnce(ProcessPmsetRunner("/bin/cat", Seconds(10)), {}),
              PmsetOutcome(PmsetOutcome::Exited{0, ""}));
}

TEST(ProcessPmsetRunner, StopsAChildThatOutlivesItsTimeOut) {
    // A 0.2 s time-out and a 0.3 s second limit keep all three runs below far under the 5 s bound
    // checked at the end.
    const ProcessPmsetRunner sh("/bin/sh", Seconds(0.2), Seconds(0.3));
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(runOnce(sh, {"-c", "exec sleep 30"}), PmsetOutcome(PmsetOutcome::TimedOut{}));
    // One that ignores SIGTERM is killed after the grace, and still counts as timed out.
    EXPECT_EQ(runOnce(sh, {"-c", "trap '' TERM; exec sleep 30"}),
              PmsetOutcome(PmsetOutcome::TimedOut{}));
    // One that ends by itself once asked to stop also counts as timed out.
    EXPECT_EQ(runOnce(sh, {"-c", "trap 'exit 0' TERM; while :; do sleep 0.05; done"}),
              PmsetOutcome(PmsetOutcome::TimedOut{}));
    EXPECT_LT(elapsed.elapsed(), 5000);
}

TEST(ProcessPmsetRunner, AMissingProgramCouldNotRunWithoutWaitingForTheTimeOut) {
    QElapsedTimer elapsed;
    elapsed.start();
    const PmsetOutcome outcome =
        runOnce(ProcessPmsetRunner("/nonexistent/pmset", Seconds(60)), {"-g"});
    const auto* notRun = outcome.as<PmsetOutcome::CouldNotRun>();
    ASSERT_NE(notRun, nullptr);
    EXPECT_FALSE(notRun->description.isEmpty());
    EXPECT_LT(elapsed.elapsed(), 5000);
}
