/*
 * Tests AgentIdleWatcher with a fake session, a fake event source and a manual clock. Each test
 * builds a watcher with watcher(), starts it, then moves the clock a minute at a time while the Qt
 * event loop runs its checks. The fake session counts ends and can keep an end pending on a
 * Completion. The fake event source keeps the activity callback, so a test fires a transcript
 * write by calling it. A lambda reports whether a command is running and counts how often it is
 * asked, and SetUp and TearDown swap the log into a recording sink and back.
 */
#include "app/agents/AgentIdleWatcher.h"
#include "platform/UnifiedLog.h"
#include "runtime/Completion.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;
using runtime::Seconds;

// Session whose ends are counted and can be kept pending through holdEnd; by default the idle mode
// is on with a 10-minute threshold.
class FakeSession final : public AgentIdleSession {
public:
    bool active = true;
    Config settings;
    int ends = 0;
    // When set, an end waits for it.
    std::optional<runtime::Completion<void>> holdEnd;

    FakeSession() {
        settings.endWhenAgentsIdle = true;
        settings.agentIdleMinutes = 10;
    }
    bool isActive() const override { return active; }
    Config config() const override { return settings; }
    // Counts the call first, so ends already reads 1 while the end still waits on holdEnd; the
    // session turns inactive only after that wait, and that is what later checks see.
    QCoro::Task<void> endForIdleAgents() override {
        ++ends;
        if (holdEnd) {
            // Copies the completion out of the optional, so the awaited object belongs to this
            // coroutine frame and is independent of later changes to holdEnd.
            const auto held = *holdEnd;
            auto waiting = held.wait();
            co_await waiting;
        }
        active = false;
    }
};

// Event source that keeps its callback: calling handler() acts as a transcript write, and starts
// and stops count how often the watcher subscribes and unsubscribes.
class FakeEvents final : public AgentEventSource {
public:
    std::function<void()> handler;
    int starts = 0;
    int stops = 0;
    void start(std::function<void()> onEvent) override {
        ++starts;
        handler = std::move(onEvent);
    }
    void stop() override {
        ++stops;
        handler = nullptr;
    }
};

class AgentIdleWatcherTest : public ::testing::Test {
protected:
    // Routes UnifiedLog into m_log for the test and keeps the earlier sink so TearDown can restore
    // it.
    void SetUp() override { m_previousSink = platform::UnifiedLog::setSink(m_log); }
    void TearDown() override { platform::UnifiedLog::setSink(m_previousSink); }

    // Each call makes a fresh FakeEvents owned by the new watcher and points m_events at it, so
    // m_events is valid only while that latest watcher lives.
    std::unique_ptr<AgentIdleWatcher> watcher() {
        auto events = std::make_unique<FakeEvents>();
        m_events = events.get();
        // The probe counts every question and answers with m_commandRunning, so tests see both
        // whether and how often a running command is consulted.
        return std::make_unique<AgentIdleWatcher>(m_session, m_clock, std::move(events), [this] {
            ++m_commandChecks;
            return m_commandRunning;
        });
    }
    // Moves the clock a minute at a time and lets each check run.
    void minutes(int count) {
        for (int i = 0; i < count; ++i) {
            m_clock.advance(60s);
            // Two passes per minute, so work a check queued in the first pass also gets a turn
            // before the clock moves again.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }

    runtime::ManualClock m_clock;
    std::shared_ptr<FakeSession> m_session = std::make_shared<FakeSession>();
    FakeEvents* m_events = nullptr;
    bool m_commandRunning = false;
    int m_commandChecks = 0;
    std::shared_ptr<platform::RecordingLogSink> m_log =
        std::make_shared<platform::RecordingLogSink>();

private:
    std::shared_ptr<platform::UnifiedLogSink> m_previousSink;
};

TEST_F(AgentIdleWatcherTest, IdleMinutesAreClampedAndTheStartLogShowsThem) {
    // Pairs of configured and used minutes: values below 5 rise to 5, values above 120 fall to
    // 120, and values in between stay.
    const std::pair<qint64, qint64> cases[] = {{0, 5},   {-3, 5},    {5, 5},
                                               {45, 45}, {120, 120}, {500, 120}};
    for (const auto& [configured, used] : cases) {
        EXPECT_EQ(AgentIdleWatcher::clampedIdleMinutes(configured), used) << configured;
    }
    // 500 minutes configured, so the start log must show the clamped 120.
    m_session->settings.agentIdleMinutes = 500;
    auto running = watcher();
    // A second start changes nothing: the source is subscribed once and the start message appears
    // once.
    running->start();
    running->start();
    EXPECT_EQ(m_events->starts, 1);
    EXPECT_EQ(m_log->messages(),
              (std::vector<QString>{"agent mode: watching, ends after 120 min idle"}));
}

TEST_F(AgentIdleWatcherTest, EndsOnceTheThresholdHasPassedSinceTheLastActivity) {
    auto running = watcher();
    running->start();
    // At 59 s no check has run, so the command probe was never asked.
    m_clock.advance(59s);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_commandChecks, 0) << "the first check comes after 60 s";
    // Nine more minutes bring the clock to 9 min 59 s, still under the 600 s threshold.
    minutes(9);
    EXPECT_EQ(m_session->ends, 0);
    // The last second reaches exactly 600 s since start, and the check at that moment ends the
    // session, so reaching the threshold is enough.
    m_clock.advance(1s);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_session->ends, 1);
    EXPECT_EQ(m_log->messages().back(),
              "agent mode: no agent activity for 600 s, ending the session");
    // FakeSession turned inactive when its end finished, so later ticks find no active session.
    minutes(3);
    EXPECT_EQ(m_session->ends, 1) << "the session is over: checks do nothing";
}

TEST_F(AgentIdleWatcherTest, TranscriptWritesEveryFewMinutesKeepTheSession) {
    auto running = watcher();
    running->start();
    // Sixty rounds of four minutes cover 240 minutes, yet activity every 4 minutes keeps each idle
    // gap under the 10-minute threshold.
    for (int i = 0; i < 60; ++i) {
        minutes(4);
        m_events->handler();
    }
    EXPECT_EQ(m_session->ends, 0);
}

TEST_F(AgentIdleWatcherTest, ARunningCommandCountsOnlyWhileTheLastWriteIsUnder45MinutesOld) {
    m_commandRunning = true;
    auto running = watcher();
    running->start();
    // Each of the 44 minute checks asks the probe once, and a running command counts as activity,
    // so the idle time restarts at each one.
    minutes(44);
    EXPECT_EQ(m_commandChecks, 44);
    minutes(1); // 45 minutes: the command no longer counts and is not even asked
    EXPECT_EQ(m_commandChecks, 44);
    minutes(1); // 46 minutes
    // The last counted activity was the 44-minute check, so at 46 minutes the gap is only 2
    // minutes.
    EXPECT_EQ(m_session->ends, 0) << "idle only since the last activity, at 44 minutes";
    // At 54 minutes, 10 minutes have passed since the 44-minute activity, so the session ends and
    // the log reports 600 s.
    minutes(8);
    EXPECT_EQ(m_session->ends, 1);
    EXPECT_EQ(m_log->messages().back(),
              "agent mode: no agent activity for 600 s, ending the session");
    EXPECT_EQ(m_commandChecks, 44);
}

TEST_F(AgentIdleWatcherTest, ChecksDoNothingWhenTheModeIsOffOrTheManagerIsGone) {
    auto running = watcher();
    running->start();
    // With the mode off after start, every check returns before it asks the command probe.
    m_session->settings.endWhenAgentsIdle = false;
    minutes(30);
    EXPECT_EQ(m_session->ends, 0);
    EXPECT_EQ(m_commandChecks, 0);

    // Resetting the test's pointer means the next watcher is built with an empty session pointer.
    m_session.reset();
    auto orphan = watcher();
    orphan->start();
    // With no session to read a config from, the start log shows 0 minutes rather than the clamped
    // minimum of 5.
    EXPECT_EQ(m_log->messages().back(), "agent mode: watching, ends after 0 min idle");
    // Thirty minutes without a session must pass without a crash.
    minutes(30);
}

TEST_F(AgentIdleWatcherTest, ATickDuringACheckThatAwaitsTheEndDoesNothing) {
    // Each end now waits on release, so the first end stays in progress across later ticks.
    runtime::Completion<void> release;
    m_session->holdEnd = release;
    auto running = watcher();
    running->start();
    minutes(10);
    EXPECT_EQ(m_session->ends, 1);
    // Two more ticks arrive while the check is still suspended on the end, and neither starts a
    // second end.
    minutes(2);
    EXPECT_EQ(m_session->ends, 1) << "the check still waits for the end";
    release.set();
    QCoreApplication::processEvents();
    m_session->active = true; // as if another session had started
    // Without holdEnd the next end finishes at once.
    m_session->holdEnd.reset();
    // Thirteen minutes have now passed with no activity, so the next tick ends the reactivated
    // session again.
    minutes(1);
    EXPECT_EQ(m_session->ends, 2) << "the next tick checks again";
}

TEST_F(AgentIdleWatcherTest, StopEndsTimerAndEventsAndAStartBeginsAfresh) {
    auto running = watcher();
    running->start();
    minutes(9);
    // Stopping twice unsubscribes only once.
    running->stop();
    running->stop();
    EXPECT_EQ(m_events->stops, 1);
    // No pending timer on the manual clock shows the periodic check was cancelled.
    EXPECT_EQ(m_clock.pendingCount(), 0u);
    // No checks run while stopped, so nothing ends although 14 minutes have passed since the first
    // start.
    minutes(5);
    EXPECT_EQ(m_session->ends, 0);
    // A new start resets the idle baseline: counted from the first start, 23 minutes would already
    // have passed at the next check.
    running->start();
    minutes(9);
    EXPECT_EQ(m_session->ends, 0) << "the idle time counts from the new start";
    minutes(1);
    EXPECT_EQ(m_session->ends, 1);
}

} // namespace
} // namespace wyndlark
