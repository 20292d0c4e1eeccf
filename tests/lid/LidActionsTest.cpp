/*
 * Drives LidActions through lid close and open. The session is a SessionHarness core adapted to
 * the LidSession interface, freeze groups come preset from a planner stub, and a signal control
 * stops real child processes. Each test builds the actions with a chosen journal and config and
 * runs onClose or onOpen to completion. It then checks the journal on disk, the fake display,
 * keyboard and audio devices, the log, and the countdown's pause and resume counts. Stub hooks
 * break the journal at chosen moments, hold the Docker probe at a gate, or move the lid mid-task,
 * pinning the order of journal writes and side effects.
 */
#include "app/lid/LidActions.h"

#include "app/process/ProcStat.h"
#include "app/process/SignalProcessControl.h"
#include "support/Gate.h"
#include "support/Processes.h"
#include "support/SessionHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace wyndlark {
namespace {

using testkit::Gate;
using testkit::pumpUntil;
using testkit::SessionHarness;

// The session manager's units behind the interface the lid-close actions use.
class CoreLidSession final : public LidSession {
public:
    explicit CoreLidSession(SessionCore& core)
        : m_core(core) {}

    // A session exists while the published state holds one; clearing it makes both lid handlers do
    // nothing.
    bool isActive() const override { return m_core.published.session().has_value(); }
    std::uint64_t endTicket() const override { return m_core.lifecycle.endTicket; }
    Config config() const override { return m_core.published.config(); }
    RuntimeState publishedJournal() const override { return m_core.published.state(); }
    // Unlike publishedJournal, this view includes edits that are owed but not yet written.
    RuntimeState journalView() const override { return m_core.journal.withOwedEdits(); }
    std::expected<void, StoreError> journal(const JournalEdit& edit) override {
        return m_core.journal.write(edit);
    }
    std::optional<QString> keptDisplayReadDoubt() const override {
        return m_core.journal.keptDisplayReadDoubt();
    }
    void recordFailure(const QString& text) override { m_core.published.recordFailure(text); }
    void clearUndoneFreeze(const UndoneFreeze& undone) override {
        m_core.journal.clearUndoneFreeze(undone);
    }
    // Counts each attempt, then runs the body under the runner's exclusive recovery lock as a lid
    // event. A refused run surfaces as its TransactionRefusal, and a completed one as nullopt.
    QCoro::Task<std::optional<TransactionRefusal>> lidTransaction(QString name,
                                                                  Body body) override {
        ++transactions;
        auto running =
            m_core.runner.exclusive<bool>(std::move(name), Deferred::lidEvent(),
                                          [body](RecoveryLock::Held) { return ran(body); });
        auto result = co_await running;
        co_return result ? std::nullopt : std::optional(result.error());
    }
    QCoro::Task<void> undoLidActions() override { return m_core.lid.undoLidActions(); }
    // The countdown itself is never touched; the counters let tests check that a close pauses it
    // and an open resumes it.
    void pauseCountdown() override { ++pauses; }
    void resumeCountdown() override { ++resumes; }

    int transactions = 0;
    int pauses = 0;
    int resumes = 0;

private:
    // Wraps the body in a bool task to fit exclusive<bool>; it yields true once the body has
    // finished.
    static QCoro::Task<bool> ran(Body body) {
        auto running = body();
        co_await running;
        co_return true;
    }

    SessionCore& m_core;
};

// Stops processes for real; `afterSuspend` runs once the signals went out.
class HookedControl final : public ProcessSignaling {
public:
    // Called after the real signals are out and before the report returns, so a test can act
    // between the stops and the close's confirmation write.
    std::function<void()> afterSuspend;
    // Counts suspend calls, so a test can show that no signal was attempted.
    int suspends = 0;

    SuspendReport suspend(const std::vector<FrozenProcess>& processes,
                          const ExpectedParents& expectedParents) override {
        ++suspends;
        auto report = m_live.suspend(processes, expectedParents);
        if (afterSuspend) {
            afterSuspend();
        }
        return report;
    }
    ResumeReport resume(const std::vector<FrozenProcess>& processes) override {
        return m_live.resume(processes);
    }
    ResumeReport cancelStops(const std::vector<FrozenProcess>& processes) override {
        return m_live.cancelStops(processes);
    }

private:
    SignalProcessControl m_live;
};

// Stands in for planning. Lid-close planning runs the optional planning hook and then returns the
// preset groups. groupsWithoutDenylist ignores its arguments and returns the desktop group when
// one is set, which the Docker tests do.
class PlannedFreezing final : public Freezing {
public:
    std::vector<FreezeGroup> groups;
    std::optional<FreezeGroup> desktop;
    HookedControl hooked;
    QString self = QStringLiteral("app.wyndlark.Wyndlark");

    const QString& selfBundleId() const override { return self; }
    ProcessSignaling& control() override { return hooked; }
    // Runs inside lidCloseGroups before the groups are returned; a test uses it to break the
    // journal ahead of the freeze intent write.
    std::function<void()> planning;

    std::vector<FreezeGroup> lidCloseGroups(const Config&) override {
        if (planning) {
            planning();
        }
        return groups;
    }
    std::vector<FreezeGroup> groupsWithoutDenylist(const QStringList&, const Config&) override {
        return desktop ? std::vector<FreezeGroup>{*desktop} : std::vector<FreezeGroup>{};
    }
};

// A real child of this process, running until the test ends.
class Child {
public:
    // Starts a 30-second sleep as a child of this test process and records its start identity. If
    // the stat can't be read, the identity stays default and the test fails.
    Child() {
        m_process.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        EXPECT_TRUE(m_process.waitForStarted());
        pid = static_cast<qint32>(m_process.processId());
        const auto stat = ProcStat::read(pid);
        EXPECT_TRUE(stat.has_value());
        identity = stat ? stat->identity(SignalProcessControl::bootSession()) : ProcessIdentity{};
    }
    // Continues the child first in case a test left it stopped, then kills it and waits up to 5
    // seconds for it to end.
    ~Child() {
        ::kill(pid, SIGCONT);
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] bool stopped() const { return testkit::isStopped(pid); }

    qint32 pid = 0;
    ProcessIdentity identity;

private:
    QProcess m_process;
};

// Each child's expected parent is this test process, which started it, and its identity is the one
// read at start; bundleId and name label the group.
FreezeGroup groupOf(const QString& bundleId, const QString& name,
                    const std::vector<const Child*>& children) {
    FreezeGroup group{bundleId, name, {}, {}, {}};
    for (const Child* child : children) {
        group.pids.push_back(child->pid);
        group.expectedParents[child->pid] = static_cast<qint32>(::getpid());
        group.identities[child->pid] = child->identity;
    }
    return group;
}

// Empty freeze list and the Docker rule off, so only what a test turns on runs.
Config plainConfig() {
    Config config;
    config.freezeList = {};
    config.dockerRule = false;
    return config;
}

class LidActionsTest : public ::testing::Test {
protected:
    // Starts a one-hour session so the handlers act, adds an optional brightness sampler fed by
    // the idle field, and sets up a Docker probe driven by dockerGate, dockerAnswers and
    // holdCheck. Audio gets one unmuted default device at volume 0.25. The log is cleared last, so
    // lines written during build never reach assertions.
    void build(RuntimeState journal = {}, Config config = plainConfig(), bool withSampler = false) {
        harness.build(std::move(journal), std::move(config));
        harness.core->published.setSession(
            Session{harness.clock.now(), harness.clock.now() + runtime::Seconds(3600), {}});
        session = std::make_shared<CoreLidSession>(*harness.core);
        if (withSampler) {
            sampler = std::make_unique<BrightnessSampler>(
                harness.display, harness.keyboard, [this] { return idle; }, harness.clock);
        }
        // Each probe counts itself, and the holdCheck-th closes the gate before passing it, so
        // that probe blocks. Answers are taken from dockerAnswers in order and are true once the
        // list is empty.
        DockerRule docker(freezer, [this]() -> QCoro::Task<DockerRule::ProbeResult> {
            ++dockerChecks;
            if (dockerChecks == holdCheck) {
                dockerGate.close();
            }
            auto passing = dockerGate.pass();
            co_await passing;
            const bool answer = dockerAnswers.empty() || dockerAnswers.front();
            if (!dockerAnswers.empty()) {
                dockerAnswers.erase(dockerAnswers.begin());
            }
            co_return DockerRule::ProbeResult{answer};
        });
        actions = std::make_unique<LidActions>(session, freezer, docker, harness.audio,
                                               harness.display, harness.keyboard, sampler.get());
        harness.audio.devices.insert(
            QStringLiteral("spk"),
            AudioOutput{QStringLiteral("spk"), QStringLiteral("Speakers"), 0.25f, false});
        harness.audio.defaultUID = QStringLiteral("spk");
        harness.log.clear();
    }

    // Runs onClose to completion; event is a lid change number from noteLidChange, or none.
    void close(std::optional<int> event = std::nullopt) {
        testkit::finish(actions->onClose(event));
    }
    // The undo waits on the clock (brightness re-asserts): moved on until it is done.
    void open() {
        // Takes up to 100 one-second steps. Each step waits until the task is done or has a timer
        // pending on the harness clock, then advances the clock, so clock-driven waits in the open
        // finish without real time passing.
        bool done = false;
        auto opening = testkit::markFinished(actions->onOpen(), done);
        for (int step = 0; step < 100 && !done; ++step) {
            ASSERT_TRUE(pumpUntil([&] { return done || harness.clock.pendingCount() > 0; }));
            if (!done) {
                harness.clock.advance(runtime::Seconds(1));
            }
        }
        EXPECT_TRUE(done);
    }
    [[nodiscard]] QString stateFile() const { return harness.file(Store::stateFileName); }
    // Every later journal write fails; called inside the transaction, which would refuse to open
    // over an unreadable journal.
    void breakJournal() {
        // Replaces the state file with a directory of the same name so writes to it fail; the
        // check keeps a second call from failing on the existing directory.
        if (!QFileInfo(stateFile()).isDir()) {
            ASSERT_TRUE(QFile::remove(stateFile()) && QDir().mkdir(stateFile()));
        }
    }

    SessionHarness harness;
    PlannedFreezing freezer;
    std::shared_ptr<CoreLidSession> session;
    std::unique_ptr<BrightnessSampler> sampler;
    std::unique_ptr<LidActions> actions;
    runtime::Seconds idle{0};
    Gate dockerGate;
    std::vector<bool> dockerAnswers;
    int dockerChecks = 0;
    // The Docker check (1 for the first) that closes the gate on itself; 0 for none.
    int holdCheck = 0;
};

TEST_F(LidActionsTest, WithoutASessionNothingRuns) {
    build();
    // The session is cleared after build, so both handlers find none: no transaction is opened and
    // the countdown is not resumed.
    harness.core->published.setSession(std::nullopt);
    close();
    open();
    EXPECT_EQ(harness.log.infos(), (QStringList{"lid closed: no session, nothing to do",
                                                "lid opened: no session, nothing to do"}));
    EXPECT_EQ(session->transactions, 0);
    EXPECT_EQ(session->resumes, 0);
}

TEST_F(LidActionsTest, CloseJournalsEachChangeInOrderAndOpenPutsItBack) {
    Child first;
    Child second;
    build();
    harness.display.level = 0.6f;
    harness.keyboard.level = 0.4f;
    // One group of two real children; the close must stop both and journal them in group order.
    freezer.groups = {groupOf("com.example.editor", "Editor", {&first, &second})};

    close();

    // The old values are on disk: both brightness levels, the speaker's volume with a save ID, and
    // each pid with its start identity.
    const RuntimeState journal = harness.journalOnDisk();
    EXPECT_EQ(journal.savedDisplayBrightness, 0.6f);
    EXPECT_EQ(journal.savedKeyboardBrightness, 0.4f);
    ASSERT_EQ(journal.savedAudioOutputs.size(), 1u);
    EXPECT_EQ(journal.savedAudioOutputs[0].deviceUID, "spk");
    EXPECT_EQ(journal.savedAudioOutputs[0].volume, 0.25f);
    EXPECT_TRUE(journal.savedAudioOutputs[0].saveID.has_value());
    EXPECT_EQ(journal.frozenProcesses, (std::vector<FrozenProcess>{{first.pid, first.identity},
                                                                   {second.pid, second.identity}}));
    EXPECT_TRUE(pumpUntil([&] { return first.stopped() && second.stopped(); }));
    EXPECT_EQ(harness.display.levelsSet, std::vector<float>{0.0f});
    EXPECT_EQ(harness.keyboard.levelsSet, std::vector<float>{0.0f});
    EXPECT_EQ(harness.display.sleepRequests, 1);
    EXPECT_EQ(harness.audio.muted, std::vector<QString>{"spk"});
    EXPECT_EQ(session->pauses, 1);
    // The log fixes the order of the close: display, keyboard, display sleep, mute, then the
    // freeze.
    EXPECT_EQ(harness.log.tagged(),
              (QStringList{"info: display darkened (was brightness 0.6)",
                           "info: keyboard backlight off (was brightness 0.4)",
                           "info: display sleep requested",
                           "info: muted spk (was volume 0.25, muted false)",
                           "info: froze Editor (2 pid(s), 0 skipped)"}));

    // Open resumes both children, empties the journaled frozen list and resumes the countdown
    // once.
    open();
    EXPECT_TRUE(pumpUntil([&] { return !first.stopped() && !second.stopped(); }));
    EXPECT_TRUE(harness.journalOnDisk().frozenProcesses.empty());
    EXPECT_EQ(session->resumes, 1);
}

TEST_F(LidActionsTest, EveryRefusalIsTheSameLineAndChangesNothing) {
    build();
    // Another holder takes the recovery lock, so the close's transaction has to wait on the
    // harness clock.
    auto other = harness.takeLock();
    ASSERT_TRUE(other);
    bool done = false;
    auto closing = testkit::markFinished(actions->onClose(std::nullopt), done);
    ASSERT_TRUE(pumpUntil([&] { return harness.clock.pendingCount() > 0; }));
    // Moves the fake clock 10.05 seconds, after which the wait ends and the close is refused.
    harness.clock.advance(runtime::Seconds(10.05));
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_TRUE(harness.log.errors().contains("lid close actions skipped: recovery lock busy"));
    // A refused close leaves the journal at its default, changes no device and does not pause the
    // countdown.
    EXPECT_EQ(harness.journalOnDisk(), RuntimeState());
    EXPECT_TRUE(harness.display.levelsSet.empty());
    EXPECT_TRUE(harness.audio.muted.empty());
    EXPECT_EQ(session->pauses, 0);
}

TEST_F(LidActionsTest, ALidThatMovedBeforeTheTransactionRanLeavesEverythingAlone) {
    build();
    // Each noteLidChange returns a new number, so the close is handed the first, which the second
    // change has already passed.
    const int closed = actions->noteLidChange();
    actions->noteLidChange(); // opened again before the close task ran
    close(closed);
    EXPECT_EQ(harness.log.infos(),
              QStringList{"lid close actions skipped: the lid opened again before they ran"});
    EXPECT_EQ(harness.journalOnDisk(), RuntimeState());

    // Resetting the session lets open run, and it must still resume the countdown even though the
    // close never paused it.
    harness.core->published.setSession(std::nullopt);
    harness.core->published.setSession(Session{});
    open();
    EXPECT_EQ(session->resumes, 1) << "the open resumes the countdown all the same";
}

// How the display level to journal is chosen.
struct DisplayCase {
    const char* name;
    // The journal the session starts with.
    RuntimeState journal;
    std::optional<float> sample; // taken with the lid open, before the reading changes
    // Display level read at the close.
    float reading;
    bool asleep;
    // Idle time the sampler sees.
    runtime::Seconds idle;
    // Level expected in the journal after the close.
    std::optional<float> journaled;
    // Whether the close sets a display level at all.
    bool darkened;
    // A line that must appear among the info lines.
    QString line;
};

class DisplayChoice : public LidActionsTest, public ::testing::WithParamInterface<DisplayCase> {};

// Takes the optional sample with the lid open first, then sets the reading, sleep state and idle
// time the close will see. Muting is off, so no audio step runs.
TEST_P(DisplayChoice, JournalsTheTrustedLevel) {
    const DisplayCase& c = GetParam();
    Config config = plainConfig();
    config.muteOnLidClose = false;
    build(c.journal, config, true);
    if (c.sample) {
        harness.display.level = *c.sample;
        ASSERT_TRUE(sampler->sample().has_value());
    }
    harness.display.level = c.reading;
    harness.display.asleep = c.asleep;
    idle = c.idle;
    harness.log.clear();

    close();

    EXPECT_EQ(harness.journalOnDisk().savedDisplayBrightness, c.journaled);
    EXPECT_EQ(harness.display.levelsSet.empty(), !c.darkened);
    EXPECT_TRUE(harness.log.infos().contains(c.line))
        << harness.log.tagged().join("\n").toStdString();
}

// A level kept after a refused restore, flagged so that a close reading dimmed or asleep leaves it
// undecided.
RuntimeState kept(float level) {
    RuntimeState journal;
    journal.savedDisplayBrightness = level;
    journal.displayRestoreRefused = true;
    return journal;
}

RuntimeState journaledBefore(float level) {
    RuntimeState journal;
    journal.savedDisplayBrightness = level;
    return journal;
}

// Our low power mode is on, with the level restored under it, if any.
RuntimeState underLowPower(std::optional<float> restored) {
    RuntimeState journal;
    journal.lowPowerSetByUs = true;
    journal.displayRestoredUnderLowPower = restored;
    return journal;
}

// A sample of 0.7 beats a lit reading of 0.3. Under our low power with no sample, the restored
// 0.55 beats 0.2. At 30 s idle, 0.1 is suspect but still journaled; at 29.9 s it is not suspect. A
// kept 0.8 stays with the display asleep, undarkened. A lit 0.4 replaces a kept 0.8. An earlier
// close's 0.9 stays over a reading of 0.0, and the display is still darkened.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayChoice,
    ::testing::Values(
        DisplayCase{"SampleWinsOverATrustedReading",
                    {},
                    0.7f,
                    0.3f,
                    false,
                    runtime::Seconds(0),
                    0.7f,
                    true,
                    "display brightness reads 0.3 at the close; journaling the last open-lid "
                    "sample 0.7"},
        DisplayCase{"ValueRestoredUnderLowPower", underLowPower(0.55f), std::nullopt, 0.2f, false,
                    runtime::Seconds(0), 0.55f, true,
                    "display brightness reads 0.2 at the close under our low power mode with no "
                    "sample; journaling the value restored under it, 0.55"},
        DisplayCase{"SuspectAtThirtySecondsIdleIsStillJournaled",
                    {},
                    std::nullopt,
                    0.1f,
                    false,
                    runtime::Seconds(30.0),
                    0.1f,
                    true,
                    "display brightness read while dimmed or asleep and no trusted sample; "
                    "restoring that value on open"},
        DisplayCase{"NotSuspectJustUnderThirtySeconds",
                    {},
                    std::nullopt,
                    0.1f,
                    false,
                    runtime::Seconds(29.9),
                    0.1f,
                    true,
                    "display darkened (was brightness 0.1)"},
        DisplayCase{"KeptValueWithADoubtIsNeitherJournaledNorDarkened", kept(0.8f), std::nullopt,
                    0.2f, true, runtime::Seconds(0), 0.8f, false,
                    "display brightness reads 0.2 at the close while dimmed or asleep; the value "
                    "kept after a refused restore, 0.8, stays journaled and undecided, and the "
                    "display is not darkened, so the open reads it again"},
        DisplayCase{"KeptValueReplacedByATrustedLitReading", kept(0.8f), std::nullopt, 0.4f, false,
                    runtime::Seconds(0), 0.4f, true, "display darkened (was brightness 0.4)"},
        DisplayCase{"LevelFromAnEarlierCloseStays", journaledBefore(0.9f), std::nullopt, 0.0f,
                    false, runtime::Seconds(0), 0.9f, true,
                    "display darkened (was brightness 0.0)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LidActionsTest, AFailedDisplayReadStillDarkensTheKeyboardAndSleepsTheDisplay) {
    build();
    // The display read fails, yet the keyboard is still journaled at 0.5 and display sleep is
    // still requested, since a keyboard level is journaled.
    harness.display.readFailure = DisplayPowerError{QStringLiteral("no display")};
    close();
    EXPECT_EQ(harness.journalOnDisk().savedKeyboardBrightness, 0.5f);
    EXPECT_EQ(harness.display.sleepRequests, 1);
    EXPECT_TRUE(harness.log.errors().contains("display darken on lid close skipped: no display"));
}

TEST_F(LidActionsTest, DisplaySleepOnlyWhenALevelIsJournaled) {
    build();
    harness.display.readFailure = DisplayPowerError{QStringLiteral("no display")};
    // With no display read and no keyboard backlight, no level can be journaled, so display sleep
    // is not requested.
    harness.keyboard.level = std::nullopt;
    close();
    EXPECT_EQ(harness.display.sleepRequests, 0);
    EXPECT_TRUE(harness.log.infos().contains("no built-in keyboard backlight; skipped"));
    EXPECT_TRUE(harness.log.infos().contains(
        "display sleep not requested: no display or keyboard brightness is journaled, so "
        "nothing would wake the display on open"));
}

TEST_F(LidActionsTest, ASuppressedKeyboardTakesTheSampleOrIsLeftAlone) {
    build({}, plainConfig(), true);
    harness.keyboard.level = 0.6f;
    // The 0.6 sample is taken while the backlight reads normally; the close then sees a suppressed
    // 0.1 and journals the sample instead.
    ASSERT_TRUE(sampler->sample().has_value());
    harness.keyboard.level = 0.1f;
    harness.keyboard.suppressedOrDimmed = true;
    close();
    EXPECT_EQ(harness.journalOnDisk().savedKeyboardBrightness, 0.6f);
    EXPECT_TRUE(harness.log.infos().contains(
        "keyboard backlight read while suppressed or dimmed (0.1); journaling the last trusted "
        "sample 0.6"));
}

TEST_F(LidActionsTest, ASuppressedKeyboardWithoutASampleIsLeftToTheSystem) {
    build();
    // Without a sampler, a suppressed reading is neither journaled nor set.
    harness.keyboard.suppressedOrDimmed = true;
    close();
    EXPECT_EQ(harness.journalOnDisk().savedKeyboardBrightness, std::nullopt);
    EXPECT_TRUE(harness.keyboard.levelsSet.empty());
    EXPECT_TRUE(harness.log.infos().contains(
        "keyboard backlight suppressed by display sleep and no trusted sample; leaving it to "
        "macOS"));
}

TEST_F(LidActionsTest, AnAlreadySavedDeviceKeepsItsEntryAndIsMutedAgain) {
    RuntimeState journal;
    journal.savedAudioOutputs = {SavedAudioOutput{QStringLiteral("spk"), QStringLiteral("Speakers"),
                                                  0.9f, false, QStringLiteral("FIRST")}};
    build(journal);
    harness.audio.devices[QStringLiteral("spk")].muted = true;
    close();
    // The saved entry, volume 0.9 with save ID FIRST, is kept as it was rather than replaced by
    // the current 0.25, and the already muted device is muted again.
    EXPECT_EQ(harness.journalOnDisk().savedAudioOutputs, journal.savedAudioOutputs);
    EXPECT_EQ(harness.audio.muted, std::vector<QString>{"spk"});
}

TEST_F(LidActionsTest, NothingIsMutedOrDarkenedAfterAFailedJournalWrite) {
    build();
    // The journal breaks while the display step runs, so that step and the later keyboard and mute
    // steps each fail to journal. Each leaves its device alone and logs one error, in step order.
    harness.display.during = [this] { breakJournal(); };
    close();
    EXPECT_TRUE(harness.audio.muted.empty());
    EXPECT_TRUE(harness.display.levelsSet.empty());
    EXPECT_TRUE(harness.keyboard.levelsSet.empty());
    const QStringList errors = harness.log.errors();
    ASSERT_EQ(errors.size(), 3) << errors.join("\n").toStdString();
    EXPECT_TRUE(errors[0].startsWith("display darken on lid close skipped: "));
    EXPECT_TRUE(errors[1].startsWith("keyboard backlight on lid close skipped: "));
    EXPECT_TRUE(errors[2].startsWith("mute on lid close failed: "));
}

TEST_F(LidActionsTest, APidWithoutIdentityIsLeftRunningAndTheOthersFreeze) {
    Child known;
    Child unknown;
    build();
    FreezeGroup group = groupOf("com.example.editor", "Editor", {&known, &unknown});
    // With its start identity erased, that pid is left running with an error, and only the other
    // is stopped and journaled.
    group.identities.erase(unknown.pid);
    freezer.groups = {group};
    close();
    EXPECT_TRUE(pumpUntil([&] { return known.stopped(); })) << "a stop shows in the process table";
    EXPECT_FALSE(unknown.stopped());
    EXPECT_TRUE(harness.log.errors().contains("freeze: no start identity for pid " +
                                              QString::number(unknown.pid) +
                                              " of Editor; left running"));
    EXPECT_EQ(harness.journalOnDisk().frozenProcesses,
              (std::vector<FrozenProcess>{{known.pid, known.identity}}));
}

TEST_F(LidActionsTest, AGroupAlreadyJournaledDoesNothing) {
    Child child;
    RuntimeState journal;
    // The child is already journaled as frozen, so planning the same group again sends no signal
    // and logs nothing.
    journal.frozenProcesses = {{child.pid, child.identity}};
    Config config = plainConfig();
    config.muteOnLidClose = false;
    config.darkenDisplayOnLidClose = false;
    build(journal, config);
    freezer.groups = {groupOf("com.example.editor", "Editor", {&child})};
    close();
    EXPECT_EQ(freezer.hooked.suspends, 0);
    EXPECT_TRUE(harness.log.lines().empty());
}

TEST_F(LidActionsTest, AFailedIntentWriteSendsNoSignal) {
    Child child;
    Config config = plainConfig();
    config.muteOnLidClose = false;
    config.darkenDisplayOnLidClose = false;
    build({}, config);
    freezer.groups = {groupOf("com.example.editor", "Editor", {&child})};
    // Breaking the journal during planning makes the intent write fail, so suspend is never
    // called. The failure is recorded once, with the group's name, bundle id and pid count.
    freezer.planning = [this] { breakJournal(); };
    close();
    EXPECT_EQ(freezer.hooked.suspends, 0);
    EXPECT_FALSE(child.stopped());
    ASSERT_TRUE(harness.core->published.lastError());
    EXPECT_TRUE(harness.core->published.lastError()->startsWith(
        "lid close: could not journal the freeze of Editor (com.example.editor): "));
    EXPECT_TRUE(harness.core->published.lastError()->endsWith("; its 1 pid(s) were left running"));
    EXPECT_EQ(harness.core->published.failCount(), 1);
}

TEST_F(LidActionsTest, AFailedConfirmationUndoesTheStops) {
    Child child;
    Config config = plainConfig();
    config.muteOnLidClose = false;
    config.darkenDisplayOnLidClose = false;
    build({}, config);
    freezer.groups = {groupOf("com.example.editor", "Editor", {&child})};
    // The journal breaks right after the stops, so the confirmation write fails and the
    // just-stopped child is resumed.
    freezer.hooked.afterSuspend = [this] { breakJournal(); };
    close();

    EXPECT_TRUE(pumpUntil([&] { return !child.stopped(); }));
    ASSERT_TRUE(harness.core->published.lastError());
    EXPECT_TRUE(harness.core->published.lastError()->endsWith(
        "; resumed 1 of the 1 pid(s) it had just stopped, so this freeze of Editor is undone"));
    // The published journal still holds the intent, the pid with no identity, until a later write
    // succeeds.
    EXPECT_EQ(session->publishedJournal().frozenProcesses,
              (std::vector<FrozenProcess>{{child.pid, std::nullopt}}))
        << "the intent stays until a write succeeds";
    // Repairs the state file by hand; after that, any successful edit, even an empty one, leaves
    // no frozen pids on disk.
    ASSERT_TRUE(QDir().rmdir(stateFile()));
    ASSERT_TRUE(Store(harness.paths).write(RuntimeState(), stateFile()).has_value());
    ASSERT_TRUE(session->journal([](RuntimeState&) {}).has_value());
    EXPECT_TRUE(harness.journalOnDisk().frozenProcesses.empty());
}

class DockerTest : public LidActionsTest {
protected:
    // Docker tests turn muting and darkening off and enable only the Docker rule; the desktop
    // group the rule receives holds one real child.
    void buildWithDocker(Child& dockerChild) {
        Config config = plainConfig();
        config.muteOnLidClose = false;
        config.darkenDisplayOnLidClose = false;
        config.dockerRule = true;
        build({}, config);
        freezer.desktop = groupOf(DockerRule::kDesktopBundleId, "Docker", {&dockerChild});
    }
};

TEST_F(DockerTest, AnIdleDockerIsStoppedAndTheCountdownPaused) {
    Child engine;
    buildWithDocker(engine);
    close();
    // The probe runs twice, both times answering true by default, and Docker is then stopped and
    // journaled.
    EXPECT_EQ(dockerChecks, 2);
    EXPECT_TRUE(pumpUntil([&] { return engine.stopped(); })) << "a stop shows in the process table";
    const RuntimeState journal = harness.journalOnDisk();
    EXPECT_TRUE(journal.dockerFrozen);
    EXPECT_EQ(journal.frozenProcesses, (std::vector<FrozenProcess>{{engine.pid, engine.identity}}));
    EXPECT_EQ(session->pauses, 1);
}

TEST_F(DockerTest, BusyAtTheSecondCheckTakesTheIntentBackOut) {
    Child engine;
    buildWithDocker(engine);
    // Idle at the first check and busy at the second: the intent is taken back out, no signal goes
    // out, and the countdown has still been paused once.
    dockerAnswers = {true, false};
    close();
    EXPECT_FALSE(engine.stopped());
    const RuntimeState journal = harness.journalOnDisk();
    EXPECT_FALSE(journal.dockerFrozen);
    EXPECT_TRUE(journal.frozenProcesses.empty());
    EXPECT_TRUE(
        harness.log.infos().contains("Docker left running: the check before the signal said no"));
    EXPECT_EQ(session->pauses, 1);
}

TEST_F(DockerTest, ALidOpenedDuringTheFirstCheckEndsItAtOnce) {
    Child engine;
    buildWithDocker(engine);
    // The gate is shut before the close, so the first probe blocks. A lid change while it waits
    // ends the close without pausing or journaling anything.
    dockerGate.close();
    bool done = false;
    auto closing = testkit::markFinished(actions->onClose(std::nullopt), done);
    ASSERT_TRUE(pumpUntil([&] { return dockerGate.waiting() == 1; }));
    actions->noteLidChange();
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_TRUE(harness.log.infos().contains(
        "docker rule: lid opened during the first check, Docker left alone"));
    EXPECT_EQ(session->pauses, 0);
    EXPECT_FALSE(harness.journalOnDisk().dockerFrozen);
    // Opening the gate and pumping for 20 ms lets the abandoned probe finish; Docker must still be
    // running afterwards.
    dockerGate.open();
    pumpUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_FALSE(engine.stopped());
}

TEST_F(DockerTest, ASessionEndingDuringTheSecondCheckLeavesDockerAlone) {
    Child engine;
    buildWithDocker(engine);
    // The gate closes at the second probe. Bumping the session's end ticket while it waits makes
    // the close leave Docker alone.
    holdCheck = 2;
    bool done = false;
    auto closing = testkit::markFinished(actions->onClose(std::nullopt), done);
    ASSERT_TRUE(pumpUntil([&] { return dockerGate.waiting() == 1; }));
    ASSERT_EQ(dockerChecks, 2);
    ++harness.core->lifecycle.endTicket;
    dockerGate.open();
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_TRUE(harness.log.infos().contains(
        "docker rule: session ending during the second check, Docker left alone"));
    EXPECT_FALSE(engine.stopped());
    EXPECT_FALSE(harness.journalOnDisk().dockerFrozen);
    EXPECT_EQ(session->pauses, 0);
}

TEST_F(LidActionsTest, OpenResumesTheCountdownEvenWhenItsTransactionIsRefused) {
    build();
    // With the lock held, open's transaction is refused once the clock passes 10.05 s, yet the
    // countdown is still resumed.
    auto other = harness.takeLock();
    ASSERT_TRUE(other);
    bool done = false;
    auto opening = testkit::markFinished(actions->onOpen(), done);
    ASSERT_TRUE(pumpUntil([&] { return harness.clock.pendingCount() > 0; }));
    harness.clock.advance(runtime::Seconds(10.05));
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(session->resumes, 1);
}

} // namespace
} // namespace wyndlark
