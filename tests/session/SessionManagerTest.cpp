/*
 * Exercises SessionManager built over a SessionHarness's fakes. The tests cover which setters emit
 * change signals and when, how darkenRefusals phrases each control's refusal, and how long the
 * output-device listener stays attached. They also check that a reconnected output's volume is
 * restored only with the lid open, how reasons and outcomes read as text, and that work under way
 * is dropped when the harness's core is released. managerOf builds each manager from the harness's
 * paths, collaborators, clock and options, with a caller-given journal and a default Config; Spy
 * counts one signal's emissions.
 */
#include "support/SessionHarness.h"

#include "app/session/SessionManager.h"
#include "app/session/model/EndOutcome.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::pumpUntil;
using testkit::SessionHarness;

// Counts the emissions of one signal.
struct Spy {
    // Signal is a pointer to one of the manager's signals; the lambda takes no arguments, so it
    // ignores whatever the signal carries and only counts.
    template <typename Signal>
    Spy(SessionManager* manager, Signal signal) {
        // The manager is the connection's context, so the count keeps rising for as long as the
        // manager emits.
        QObject::connect(manager, signal, [this] { ++count; });
    }
    // Starts at zero, so each expectation reads as the number of emissions since this Spy was
    // made.
    int count = 0;
};

// The journal defaults to an empty RuntimeState and is moved into the manager; Config is always
// the default here.
std::unique_ptr<SessionManager> managerOf(SessionHarness& harness, RuntimeState journal = {}) {
    return std::make_unique<SessionManager>(harness.paths, harness.collaborators(), harness.clock,
                                            harness.options(), std::move(journal), Config());
}

// setConfig emits only for a differing value, journal() emits owedEditsChanged on every call but
// stateChanged only when the state changes, and setResyncAfterCommand emits on every set.
TEST(SessionManager, PropertiesNotifyOnChangeButOwedEditsAndCallbacksOnEverySet) {
    SessionHarness harness;
    auto manager = managerOf(harness);
    Spy config(manager.get(), &SessionManager::configChanged);
    Spy state(manager.get(), &SessionManager::stateChanged);
    Spy owed(manager.get(), &SessionManager::owedEditsChanged);
    Spy resync(manager.get(), &SessionManager::resyncAfterCommandChanged);

    manager->setConfig(manager->config());
    EXPECT_EQ(config.count, 0) << "an equal value redraws nothing";
    Config changed = manager->config();
    // Flipping one field guarantees the new Config differs from the current one.
    changed.dockerRule = !changed.dockerRule;
    manager->setConfig(changed);
    EXPECT_EQ(config.count, 1);

    // journal() takes an editing lambda and reports success; an edit that changes nothing still
    // counts once toward owedEditsChanged.
    ASSERT_TRUE(manager->journal([](RuntimeState&) {}));
    ASSERT_TRUE(manager->journal([](RuntimeState&) {}));
    EXPECT_EQ(state.count, 0);
    EXPECT_EQ(owed.count, 2);
    // Only this edit changes the state, so stateChanged fires once after three journal calls.
    ASSERT_TRUE(manager->journal([](RuntimeState& j) { j.sleepDisabledByUs = true; }));
    EXPECT_EQ(state.count, 1);

    // The very same callback set twice still gives two emissions.
    const ResyncAfterCommand callback = [](bool) {};
    manager->setResyncAfterCommand(callback);
    manager->setResyncAfterCommand(callback);
    EXPECT_EQ(resync.count, 2);
}

// A line appears only for a control with refusal text, and the saved level is added only for a
// control that both refused and has one. In the second case, the keyboard's 0.5 is dropped because
// the keyboard did not refuse. In the first case, saved levels alone give an empty list.
TEST(SessionManager, DarkenRefusalsNameEachRefusingControlWithTheLevelItKept) {
    struct Case {
        const char* name;
        std::optional<QString> display;
        std::optional<QString> keyboard;
        std::optional<float> savedDisplay;
        std::optional<float> savedKeyboard;
        QStringList expected;
    };
    // Appended after the kept level in each expected line, so the cases differ only in control,
    // reason and level.
    const QString kept = QStringLiteral(", was not restored; set it with the brightness keys or "
                                        "Control Center.");
    const std::vector<Case> cases = {
        {"no refusal, whatever is kept", {}, {}, 0.75f, 0.5f, {}},
        {"a display refusal alone",
         "unsupported macOS 25",
         {},
         {},
         0.5f,
         {"Display: unsupported macOS 25."}},
        {"both, with the levels kept",
         "unsupported macOS 25",
         "no client",
         0.75f,
         0.5f,
         {"Display: unsupported macOS 25. The level saved before the lid closed, 0.75" + kept,
          "Keyboard backlight: no client. The level saved before the lid closed, 0.5" + kept}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness per case keeps one case's refusals and journal out of the next.
        SessionHarness harness;
        harness.display.refusalText = c.display;
        harness.keyboard.refusalText = c.keyboard;
        RuntimeState journal;
        journal.savedDisplayBrightness = c.savedDisplay;
        journal.savedKeyboardBrightness = c.savedKeyboard;
        EXPECT_EQ(managerOf(harness, journal)->darkenRefusals(), c.expected);
    }
}

// A failed registration is logged once at construction. A manager that registered and was then
// destroyed must not be reached when the stored handler fires.
TEST(SessionManager, ListensForOutputDeviceChangesOnlyWhileItLives) {
    SessionHarness harness;
    // Registration fails with OSStatus -50, the number the expected log line repeats.
    harness.audio.registrationFailure =
        AudioControlError{QStringLiteral("watch output devices"), -50};
    managerOf(harness);
    EXPECT_EQ(harness.log.errors(),
              QStringList{"watch output devices failed (OSStatus -50); an output device still "
                          "muted from a lid close gets its volume back at the next lid open, "
                          "session end or launch instead of when it reconnects"});

    harness.audio.registrationFailure.reset();
    // Builds a manager and destroys it at once, leaving only the handler it registered behind.
    managerOf(harness).reset();
    ASSERT_TRUE(harness.audio.handler);
    harness.audio.devicesChanged();
    // The predicate never holds, so this runs the event loop for the full 20 ms to let anything
    // the handler queued run.
    pumpUntil([] { return false; }, std::chrono::milliseconds(20));
}

// A reconnected output gets its volume back from the device-change handler, unless a session on
// disk may still have the lid closed over it.
TEST(SessionManager, AnOutputDeviceChangeRestoresAReconnectedOutputOnlyWithTheLidOpen) {
    // Each pass uses a fresh harness with the same saved output; only the lid state differs.
    for (const bool lidClosed : {false, true}) {
        SCOPED_TRACE(lidClosed ? "lid closed" : "lid open");
        SessionHarness harness;
        RuntimeState journal;
        // One saved output: id, name, volume 0.7, not muted, and a save token.
        journal.savedAudioOutputs = {{"speakers", "Speakers", 0.7f, false, "save-1"}};
        harness.build(journal);
        harness.core.reset();
        const runtime::WallTime now = harness.clock.now();
        // A session file covering the next hour means a session on disk may still be in effect
        // when the device change comes.
        ASSERT_TRUE(Store(harness.paths)
                        .write(Session{now, now + runtime::Seconds(3600), {}},
                               harness.file(Store::sessionFileName)));
        harness.lidClosed = lidClosed;
        auto manager = managerOf(harness, journal);
        // The output reappears muted at volume 0, as a lid close would leave it.
        harness.audio.devices.insert("speakers", {"speakers", "Speakers", 0.0f, true});

        harness.audio.devicesChanged();
        // Waiting for the single info line and then for a free lock ensures the handler's
        // transaction has finished before the checks.
        ASSERT_TRUE(pumpUntil([&] { return harness.log.infos().size() == 1; }));
        ASSERT_TRUE(pumpUntil([&] { return harness.lockIsFree(); }));

        EXPECT_EQ(harness.log.infos(),
                  QStringList{lidClosed ? "audio: output device change while a lid close may be "
                                          "in effect; the saved volumes wait for the lid open"
                                        : "audio restored on Speakers (volume 0.7, muted false)"});
        // The saved volumes are cleared only after a restore, so they stay on record in the
        // lid-closed case.
        EXPECT_EQ(manager->state().savedAudioOutputs.empty(), !lidClosed);
    }
}

// Raw values match the case names exactly, so "Quit" does not parse. description() prints each
// payload by name, and equality compares payloads as well as the case.
TEST(SessionManager, ReasonsAndOutcomesReadAsTheirCaseNames) {
    EXPECT_EQ(rawValue(EndReason::agentsIdle), "agentsIdle");
    EXPECT_EQ(endReasonFromRawValue("quit"), EndReason::quit);
    EXPECT_EQ(endReasonFromRawValue("Quit"), std::nullopt);
    EXPECT_EQ(EndOutcome(EndOutcome::Incomplete{false}).description(),
              "incomplete(agentArmed: false)");
    EXPECT_EQ(EndOutcome(EndOutcome::PrivilegedCommandRunning{4242}).description(),
              "privilegedCommandRunning(pid: 4242)");
    EXPECT_EQ(EndOutcome(EndOutcome::Locked{}).description(), "locked");
    EXPECT_EQ(EndOutcome(EndOutcome::Restored{}), EndOutcome(EndOutcome::Restored{}));
    EXPECT_NE(EndOutcome(EndOutcome::Incomplete{true}), EndOutcome(EndOutcome::Incomplete{false}));
}

// What was under way when the manager's units went runs on without reaching them.
TEST(SessionManager, ReleasingItMidwayLeavesNothingRunningOnIt) {
    // A start's open waits on a lock held elsewhere while a brightness re-assert is pending;
    // releasing the core must cancel both.
    SessionHarness harness;
    harness.build();
    // Holding the lock from outside makes the open below wait instead of running its body.
    auto other = harness.takeLock();
    ASSERT_TRUE(other);
    bool ran = false;
    auto waiting =
        harness.open<void>("start", std::nullopt, [&](RecoveryLock::Held) -> QCoro::Task<void> {
            ran = true;
            co_return;
        });
    // Returns once something is waiting on the fake clock, so the open has begun waiting before
    // the core goes.
    ASSERT_TRUE(pumpUntil([&] { return harness.clock.pendingCount() > 0; }));
    // Schedules a re-assert of levels 0.6 and 0.3 on the core's brightness unit.
    harness.core->brightness.scheduleReassert(0.6f, 0.3f);

    harness.core.reset();
    // Twenty seconds covers whatever was scheduled, so a re-assert that had survived would show in
    // levelsSet.
    harness.clock.advance(runtime::Seconds(20));
    ASSERT_TRUE(pumpUntil([&] { return waiting->has_value(); }));

    // The open finished with a value of false and never ran its body.
    EXPECT_FALSE(**waiting);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(harness.display.levelsSet.empty()) << "the re-assert was cancelled";
    // The outside holder can still release, after which the lock is free.
    other->release();
    EXPECT_TRUE(harness.lockIsFree());
}

} // namespace
} // namespace wyndlark
