/*
 * Checks the failover state machine through its three inputs (path lost, path restored, timer
 * fired) and the outputs each one returns, with every time built from one fixed origin. A lost
 * path opens an outage and schedules a retry. A firing at the due time yields a hotspot join plus
 * the next retry, and the delay grows to 30 s. A restored path reports the outage start and gap
 * and returns the machine to its default state. The static helpers that format the handoff log
 * line and the human-readable gap are tested without any machine.
 */
#include "app/network/FailoverMachine.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using Machine = FailoverMachine;
using runtime::Seconds;
using runtime::WallTime;

const WallTime t0 = runtime::wallTime(1800000000.0); // 2027-01-15T08:00:00Z

// Turns an offset in seconds from t0 into a wall time, so each expectation reads as elapsed
// seconds.
WallTime at(double seconds) {
    return t0 + Seconds(seconds);
}

TEST(FailoverMachineTest, ANewMachineActsOnlyWhenThePathIsLost) {
    Machine machine;
    EXPECT_TRUE(machine.timerFired(at(100)).empty());
    EXPECT_TRUE(machine.pathSatisfied(at(100)).empty());
    // Inputs that arrive with no outage leave the machine equal, by value, to a freshly built one.
    EXPECT_EQ(machine, Machine());

    EXPECT_EQ(machine.pathUnsatisfied(at(0)),
              std::vector<Machine::Output>{Machine::ScheduleRetry{Seconds(5)}});
    EXPECT_EQ(machine.outageStart(), at(0));
    EXPECT_EQ(machine.nextAttemptAt(), at(5));
    EXPECT_EQ(machine.joins(), 0);

    // The firing at the due time yields two outputs, a join and the next retry, and it counts one
    // join.
    EXPECT_TRUE(machine.timerFired(at(5)).size() == 2);
    EXPECT_TRUE(machine.pathUnsatisfied(at(8)).empty()) << "the outage keeps its first start";
    EXPECT_EQ(machine.outageStart(), at(0));
    EXPECT_EQ(machine.joins(), 1);
}

TEST(FailoverMachineTest, JoinsAtFiveTenTwentyFortySeventyThenEveryThirtySeconds) {
    Machine machine;
    (void)machine.pathUnsatisfied(at(0));
    // Each attempt is the previous one plus the previous delay: 5+5=10, 10+10=20, 20+20=40,
    // 40+30=70, and after that the steps are 30 s.
    const double attempts[] = {5, 10, 20, 40, 70, 100, 130};
    const double delays[] = {5, 10, 20, 30, 30, 30, 30};
    for (std::size_t i = 0; i < std::size(attempts); ++i) {
        // One second before the due time the firing is ignored, and the join count stays at the
        // number of earlier attempts.
        EXPECT_TRUE(machine.timerFired(at(attempts[i] - 1)).empty()) << "early, attempt " << i;
        EXPECT_EQ(machine.joins(), static_cast<std::int64_t>(i));
        EXPECT_EQ(machine.timerFired(at(attempts[i])),
                  (std::vector<Machine::Output>{Machine::JoinHotspot{},
                                                Machine::ScheduleRetry{Seconds(delays[i])}}))
            << "attempt " << i;
        EXPECT_EQ(machine.nextAttemptAt(), at(attempts[i] + delays[i]));
    }
}

TEST(FailoverMachineTest, RecoveryReportsTheGapAndResetsTheMachine) {
    Machine machine;
    (void)machine.pathUnsatisfied(at(10));
    (void)machine.timerFired(at(15));
    // The gap runs from the outage start at 10 to the recovery at 135.5, which gives 125.5 s; the
    // join at 15 does not move the start.
    EXPECT_EQ(machine.pathSatisfied(at(135.5)),
              (std::vector<Machine::Output>{Machine::Recovered{at(10), Seconds(125.5)}}));
    EXPECT_EQ(machine, Machine());

    (void)machine.pathUnsatisfied(at(10));
    EXPECT_EQ(machine.pathSatisfied(at(4)),
              (std::vector<Machine::Output>{Machine::Recovered{at(10), Seconds(0)}}))
        << "a clock that went back gives no negative gap";
    EXPECT_EQ(machine, Machine());
    EXPECT_TRUE(machine.timerFired(at(20)).empty()) << "a stale timer after the outage";
}

// The line leads with the end time, then start, end and the gap in whole seconds. 125.4 becomes
// 125s, and halves round away from zero, so 0.5 gives 1s and 2.5 gives 3s.
TEST(FailoverMachineTest, TheLogLinePutsTheEndFirstAndRoundsTheGapHalfAway) {
    EXPECT_EQ(Machine::logLine(at(0), at(125.4), Seconds(125.4)),
              "2027-01-15T08:02:05Z outage start=2027-01-15T08:00:00Z end=2027-01-15T08:02:05Z "
              "gap=125s");
    const std::pair<double, const char*> gaps[] = {
        {0.5, "gap=1s"}, {89.4, "gap=89s"}, {2.5, "gap=3s"}, {0, "gap=0s"}, {0.49, "gap=0s"}};
    for (const auto& [gap, suffix] : gaps) {
        EXPECT_TRUE(Machine::logLine(at(0), at(gap), Seconds(gap)).endsWith(QString(" ") + suffix))
            << gap;
    }
}

TEST(FailoverMachineTest, TheHumanGapRoundsFirstHidesZeroUnitsAndNeverShowsDays) {
    // A fixed English locale keeps the unit letters the same on any host locale.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Rounding comes before splitting: 59.6 rounds to 60 and shows as 1m, and 7199.5 rounds to
    // 7200 and shows as 2h. Zero units are dropped except a lone 0s, and 93600 s stays 26h rather
    // than turning into days.
    const std::pair<double, const char*> gaps[] = {
        {3725, "1h 2m 5s"},     {3600, "1h"},   {59.6, "1m"},
        {59.4, "59s"},          {93600, "26h"}, {3601, "1h 1s"},
        {61, "1m 1s"},          {0.4, "0s"},    {0, "0s"},
        {90, "1m 30s"},         {7199.5, "2h"}, {5.5, "6s"},
        {45296, "12h 34m 56s"},
    };
    for (const auto& [gap, text] : gaps) {
        EXPECT_EQ(Machine::humanGap(Seconds(gap), english), text) << gap;
    }
}

} // namespace
} // namespace wyndlark
