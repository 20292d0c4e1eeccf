/*
 * Tests LidObserver, which turns lid-change messages and a lid reading into debounced closed/open
 * deliveries. Harness wires the observer to a fake message source, a manual clock and a reading
 * the test sets. The test fires the fake's captured callback through message() and moves time with
 * advance() so the 2 s settling timer can run. The cases cover message sequences, whenSettled
 * waiters, stop, repeated and failed starts, how the clamshell property is read, and a live run
 * against a simulated machine.
 */
#include "app/lid/LidObserver.h"
#include "platform/machine/LidSwitch.h"
#include "runtime/ManualClock.h"
#include "support/CapturedLog.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using runtime::Seconds;

// Messages of a test's making: a test sends one whenever it likes.
class FakeNotifications final : public ClamshellNotifications {
public:
    // The observer owns the fake through a unique_ptr, so the test keeps this shared state to
    // count starts and stops, to fire the stored callback and to make the next start fail.
    struct Shared {
        std::function<void()> message;
        int starts = 0;
        int stops = 0;
        std::optional<ClamshellWatchError> failure;
    };
    explicit FakeNotifications(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared)) {}

    // Each call is counted, even one that fails; a failing start keeps no callback, so a later
    // Harness::message would stop at its "not listening" assertion.
    std::expected<void, ClamshellWatchError> start(std::function<void()> message) override {
        ++m_shared->starts;
        if (m_shared->failure) {
            return std::unexpected(*m_shared->failure);
        }
        m_shared->message = std::move(message);
        return {};
    }
    // Dropping the callback means a message after stop is caught by the harness assertion instead
    // of reaching a stopped observer.
    void stop() override {
        ++m_shared->stops;
        m_shared->message = nullptr;
    }

private:
    std::shared_ptr<Shared> m_shared;
};

// An observer with a reading and messages of the test's making, on a manual clock.
struct Harness {
    Harness() {
        // Each delivery is stored with its time in seconds since the harness was built, so a close
        // at 0 with a 2 s debounce is recorded as (true, 2.0).
        observer.setOnChange([this](bool closed) {
            deliveries.emplace_back(closed, (clock.now() - start).count());
        });
    }

    // Moves time on in quarter seconds, letting the event loop run the settling tasks.
    void advance(double seconds) {
        // Time moves in 0.25 s steps, with the last step cut short: advance(0.6) gives 0.25, 0.25
        // and 0.1. The 1e-9 slack stops float drift from adding an extra near-zero step. The two
        // processEvents calls let a task posted during the first pass also run within the same
        // step.
        for (double done = 0; done < seconds - 1e-9; done += 0.25) {
            clock.advance(Seconds(std::min(0.25, seconds - done)));
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }
    // The lid now reads `state`, and the root domain says something.
    void message(std::optional<bool> state) {
        reading = state;
        // ASSERT_TRUE in a void helper returns only from message(), so the test carries on but the
        // message is not sent.
        ASSERT_TRUE(notifications->message) << "not listening";
        notifications->message();
    }

    testkit::CapturedLog log;
    runtime::ManualClock clock;
    // Members are built in declaration order: clock must come before start, and clock, reading and
    // notifications must all come before observer, whose initializer uses them.
    const runtime::WallTime start = clock.now();
    std::optional<bool> reading = false;
    std::shared_ptr<FakeNotifications::Shared> notifications =
        std::make_shared<FakeNotifications::Shared>();
    // The observer gets a 2 s debounce and re-reads the lid by calling this lambda, which returns
    // whatever `reading` holds at that moment.
    LidObserver observer{clock, Seconds(2.0), [this] { return reading; },
                         std::make_unique<FakeNotifications>(notifications)};
    std::vector<std::pair<bool, double>> deliveries;
};

// The fixture inherits Harness, so each test uses the observer, clock and reading directly.
class LidObserverTest : public ::testing::Test, public Harness {};

TEST_F(LidObserverTest, MessageSequences) {
    // A step at a time: a message with what the lid reads then, or (no message) a change of the
    // reading alone.
    struct Step {
        // Times are absolute seconds from the start; the loop advances only by the gap since the
        // previous step.
        double at;
        std::optional<bool> reads;
        // With false, only the reading changes and the observer hears nothing, so this models the
        // lid moving without a message.
        bool message = true;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::pair<bool, double>> delivered;
        std::vector<QString> logged;
    };
    // This line is expected only when the reading changed without a message and disagrees once the
    // debounce ends. A message reporting open within the 2 s, as in the third case, cancels the
    // change silently.
    const QString flap = "info: lid observer: change flapped within 2 s, ignored";
    // A worked case: close at 0, open at 1, close again at 1.5 delivers at 3.5, so the timer
    // counts from the last close rather than the first. Repeated closes at 0.5 and 1.5 still
    // deliver at 2.0, so repeats do not restart it.
    const std::vector<Case> cases = {
        {"a close settles after the debounce", {{0, true}}, {{true, 2.0}}, {"info: lid closed"}},
        {"repeats do not re-arm the timer",
         {{0, true}, {0.5, true}, {1.5, true}},
         {{true, 2.0}},
         {"info: lid closed"}},
        {"closed and open again within a second", {{0, true}, {1, false}}, {}, {}},
        {"an unreadable message is ignored",
         {{0, true}, {1, std::nullopt}, {1.5, true, false}},
         {{true, 2.0}},
         {"info: lid closed"}},
        {"a fresh read shows open again", {{0, true}, {1.5, false, false}}, {}, {flap}},
        {"a fresh read gives nothing", {{0, true}, {1.5, std::nullopt, false}}, {}, {flap}},
        {"a close after a revert counts from itself",
         {{0, true}, {1, false}, {1.5, true}},
         {{true, 3.5}},
         {"info: lid closed"}},
        {"open after a delivered close",
         {{0, true}, {3, false}},
         {{true, 2.0}, {false, 5.0}},
         {"info: lid closed", "info: lid open"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own harness so no timer, reading or log carries over from the case
        // before.
        Harness fresh;
        fresh.observer.start();
        // Clearing drops the "started" line, so only lines caused by the steps are compared.
        fresh.log.clear();
        double now = 0;
        for (const auto& step : c.steps) {
            fresh.advance(step.at - now);
            now = step.at;
            if (step.message) {
                fresh.message(step.reads);
            } else {
                fresh.reading = step.reads;
            }
        }
        // Six seconds is past the end of any 2 s debounce begun by a step, the latest of which is
        // at 3.
        fresh.advance(6);
        EXPECT_EQ(fresh.deliveries, c.delivered);
        EXPECT_EQ(fresh.log.lines(), c.logged);
    }
}

// With nothing in flight, a waiter is told false at once. A second waiter takes the place of the
// first, which is never told. A message that undoes the change tells the waiter false at once, and
// no delivery follows.
TEST_F(LidObserverTest, AWaiterIsToldOnceWhetherTheChangeInFlightWasDelivered) {
    observer.start();
    std::vector<std::string> told;
    observer.whenSettled(
        [&](bool delivered) { told.push_back(delivered ? "now true" : "now false"); });
    EXPECT_EQ(told, std::vector<std::string>{"now false"}) << "nothing in flight";

    message(true);
    observer.whenSettled(
        [&](bool delivered) { told.push_back(delivered ? "first true" : "first false"); });
    observer.whenSettled(
        [&](bool delivered) { told.push_back(delivered ? "second true" : "second false"); });
    advance(2);
    EXPECT_EQ(told, (std::vector<std::string>{"now false", "second true"}));

    message(false);
    observer.whenSettled(
        [&](bool delivered) { told.push_back(delivered ? "revert true" : "revert false"); });
    message(true);
    EXPECT_EQ(told.back(), "revert false") << "a change that undid itself";
    EXPECT_EQ(deliveries.size(), 1u);
}

// Stopping also calls stop on the message source once, cancels the timer and drops the waiter
// uncalled. After that, isClosed returns a fresh read, and when that read fails it falls back to
// the last delivered state, which here is none, so false.
TEST_F(LidObserverTest, StopForgetsTheChangeInFlightAndItsWaiter) {
    observer.start();
    message(true);
    bool told = false;
    observer.whenSettled([&](bool) { told = true; });
    observer.stop();
    EXPECT_EQ(notifications->stops, 1);
    advance(5);
    EXPECT_TRUE(deliveries.empty());
    EXPECT_FALSE(told);
    EXPECT_EQ(clock.pendingCount(), 0u) << "the timer went with it";
    EXPECT_TRUE(observer.isClosed()) << "a fresh read";
    reading.reset();
    EXPECT_FALSE(observer.isClosed()) << "the state delivered last: none was";
}

// A second start does nothing more, and an unreadable lid at start is logged as open.
TEST_F(LidObserverTest, StartsOnceAndCountsAnUnreadableLidAsOpen) {
    reading.reset();
    observer.start();
    observer.start();
    EXPECT_EQ(notifications->starts, 1);
    EXPECT_EQ(log.lines(), std::vector<QString>{"info: lid observer started (lid open)"});

    reading = true;
    // A second harness whose lid reads closed checks the other wording of the start line.
    Harness closed;
    closed.reading = true;
    closed.observer.start();
    EXPECT_EQ(closed.log.lines().back(), "info: lid observer started (lid closed)");
}

// Each kind of start failure is logged with an "error: " prefix and leaves the observer stopped,
// so the next start tries again and succeeds once the failure is cleared.
TEST_F(LidObserverTest, AFailedStartIsLoggedAndLeavesItStopped) {
    const std::vector<std::pair<ClamshellWatchError, QString>> failures = {
        {ClamshellWatchError(ClamshellWatchError::RootDomainNotFound{}),
         "lid observer: IOPMrootDomain not found"},
        {ClamshellWatchError(ClamshellWatchError::PortCreateFailed{}),
         "lid observer: IONotificationPortCreate failed"},
        {ClamshellWatchError(ClamshellWatchError::InterestRefused{-536870201}),
         "lid observer: IOServiceAddInterestNotification failed (-536870201)"},
    };
    for (const auto& [failure, line] : failures) {
        notifications->failure = failure;
        log.clear();
        observer.start();
        EXPECT_FALSE(observer.isStarted());
        EXPECT_EQ(log.lines(), std::vector<QString>{"error: " + line});
    }
    notifications->failure.reset();
    observer.start();
    EXPECT_TRUE(observer.isStarted()) << "it may be started again";
}

// The simulated machine stores the property. Booleans pass through, and any nonzero number counts
// as closed (0.5 reads true). Strings, arrays, an absent value and a missing root domain all read
// as nullopt.
TEST(LidObserverReading, TheClamshellPropertyIsABooleanOrANumber) {
    testkit::SimulatedMachine machine;
    ASSERT_EQ(machine.error(), "");
    using platform::LidSwitch;
    EXPECT_EQ(LidObserver::readClamshellState(), false) << "a fresh machine";
    const std::vector<std::pair<std::optional<QJsonValue>, std::optional<bool>>> cases = {
        {QJsonValue(true), true},
        {QJsonValue(false), false},
        {QJsonValue(1), true},
        {QJsonValue(0), false},
        {QJsonValue(0.5), true},
        {QJsonValue("closed"), std::nullopt},
        {QJsonValue(QJsonArray{true}), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [stored, read] : cases) {
        ASSERT_TRUE(LidSwitch::setClamshellState(machine.root(), stored));
        EXPECT_EQ(LidObserver::readClamshellState(), read);
    }
    ASSERT_TRUE(LidSwitch::setClamshellState(machine.root(), QJsonValue(true)));
    ASSERT_TRUE(LidSwitch::setFaults(machine.root(), {.rootDomainMissing = true}));
    EXPECT_EQ(LidObserver::readClamshellState(), std::nullopt);
}

// The observer is built without a fake message source, so the test sees a message arrive only
// through the read counter going up, then moves the clock 2 s to let the close be delivered.
TEST(LidObserverLive, TheSimulatedLidIsDeliveredAfterTheDebounce) {
    testkit::SimulatedMachine machine;
    ASSERT_EQ(machine.error(), "");
    testkit::CapturedLog log;
    runtime::ManualClock clock;
    int reads = 0;
    LidObserver observer(clock, Seconds(2.0), [&] {
        ++reads;
        return LidObserver::readClamshellState();
    });
    std::vector<bool> delivered;
    observer.setOnChange([&](bool closed) { delivered.push_back(closed); });
    observer.start();
    ASSERT_TRUE(observer.isStarted());

    const int before = reads;
    ASSERT_EQ(machine.sim({"lid", "close"}), 0);
    ASSERT_TRUE(testkit::pumpUntil([&] { return reads > before; })) << "the message arrived";
    clock.advance(Seconds(2.0));
    ASSERT_TRUE(testkit::pumpUntil([&] { return !delivered.empty(); }));
    EXPECT_EQ(delivered, std::vector<bool>{true});
    EXPECT_TRUE(observer.isClosed());
    observer.stop();

    // With an interest fault set, a restart logs the error with the code it was given.
    ASSERT_TRUE(platform::LidSwitch::setFaults(machine.root(), {.interestError = -536870201}));
    log.clear();
    observer.start();
    EXPECT_EQ(log.lines(), std::vector<QString>{"error: lid observer: "
                                                "IOServiceAddInterestNotification failed "
                                                "(-536870201)"});
}

} // namespace
} // namespace wyndlark
