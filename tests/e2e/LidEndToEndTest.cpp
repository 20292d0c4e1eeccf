#include "HarnessRun.h"
#include "app/process/ProcStat.h"
#include "app/process/ProcessTable.h"
#include "app/state/Config.h"
#include "support/Processes.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;
using testkit::isStopped;
using testkit::pumpUntil;

// A session on a machine with an editor to freeze, a speaker to mute and Docker Desktop to pause,
// driven through the harness with the live stand-ins and real processes.
class LidEndToEndTest : public testkit::HarnessMachineTest {
protected:
    void SetUp() override {
        HarnessMachineTest::SetUp();
        sim({"app", "install", kEditor, "--name", "Editor", "--", "/bin/sleep", "1000"});
        m_editor = sim({"app", "launch", kEditor}).trimmed().toLongLong();
        ASSERT_GT(m_editor, 0);
        sim({"audio", "add", "spk", "--volume", "0.6"});
        sim({"audio", "default", "spk"});
    }

    void TearDown() override {
        // A docker run left hanging by a fault outlives the harness that started it.
        for (const auto& entry : m_machine.commands()) {
            if (entry.command.endsWith("/docker") && entry.pid > 0) {
                ::kill(static_cast<pid_t>(entry.pid), SIGKILL);
            }
        }
        HarnessMachineTest::TearDown();
    }

    void writeLidConfig(QStringList freezeList, bool dockerRule) {
        Config config;
        config.freezeList = std::move(freezeList);
        config.dockerRule = dockerRule;
        writeConfig(config);
    }
    // The pid of the Docker Desktop tree's root.
    qint64 startDocker() { return sim({"docker", "desktop", "start"}).trimmed().toLongLong(); }

    void startSession(testkit::Harness& run) {
        run.send("start 600");
        ASSERT_TRUE(run.waitFor("done: start 600")) << run.output().toStdString();
        ASSERT_TRUE(run.output().contains("\nsession: 2")) << run.output().toStdString();
    }
    [[nodiscard]] static qsizetype ticks(testkit::Harness& run) {
        return run.output().count("\ncountdown: ");
    }
    // Whether the countdown moves on within a little over a second.
    [[nodiscard]] static bool countdownTicks(testkit::Harness& run) {
        const qsizetype before = ticks(run);
        return pumpUntil([&] { return ticks(run) > before; }, 2500ms);
    }
    [[nodiscard]] std::vector<FrozenProcess> frozen() const {
        const auto state = journal();
        return state ? state->frozenProcesses : std::vector<FrozenProcess>();
    }
    [[nodiscard]] bool frozenPid(qint64 pid, bool withIdentity) const {
        return std::ranges::any_of(frozen(), [&](const FrozenProcess& entry) {
            return entry.pid == pid && entry.identity.has_value() == withIdentity;
        });
    }
    [[nodiscard]] int dockerRuns() const {
        int runs = 0;
        for (const auto& entry : m_machine.commands()) {
            runs += entry.command.endsWith("/docker") ? 1 : 0;
        }
        return runs;
    }
    // Closes the lid over a session that freezes the editor, and kills the harness at `point`
    // once the editor is stopped.
    void freezeEditorAndKillAt(const QString& point) {
        writeLidConfig({kEditor}, false);
        auto run = harness(point);
        startSession(*run);
        sim({"lid", "close"});
        ASSERT_TRUE(run->waitFor("fault: " + point)) << run->output().toStdString();
        run->killHard();
        ASSERT_TRUE(pumpUntil([&] { return isStopped(m_editor); }));
    }
    // Whether the agent said it left `pid` alone for want of an identity.
    [[nodiscard]] bool reported(qint64 pid) const {
        return pumpUntil([&] {
            return log().contains("stopped process " + QString::number(pid) +
                                  " (no identity to prove it by)");
        });
    }
    // The agent's run after the application died: sleep is allowed again once it is done.
    void agentRestores() {
        expireSession();
        runAgentNow();
        ASSERT_TRUE(pumpUntil([&] { return show().contains("\nSleepDisabled 0\n"); }, 60s))
            << show().toStdString();
    }

    static constexpr const char* kEditor = "org.example.Editor";
    qint64 m_editor = 0;
};

TEST_F(LidEndToEndTest, ClosingDarkensMutesFreezesAndPausesAndOpeningPutsItAllBack) {
    writeLidConfig({kEditor}, true);
    const qint64 docker = startDocker();
    ASSERT_GT(docker, 0);
    auto run = harness();
    startSession(*run);
    ASSERT_TRUE(countdownTicks(*run));

    sim({"lid", "close"});
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto state = journal();
            return state && state->dockerFrozen && frozenPid(m_editor, true) &&
                   frozenPid(docker, true) && show().contains("\ndocker desktop paused\n");
        },
        testkit::kStateLimit))
        << show().toStdString() << run->output().toStdString();
    QString closed;
    EXPECT_TRUE(showHolds({"display 1 built-in brightness 0 asleep", "keyboard 1 built-in level 0",
                           "audio spk volume 0.6 muted"},
                          closed))
        << closed.toStdString();
    const RuntimeState state = *journal();
    EXPECT_EQ(state.savedDisplayBrightness, std::optional(0.8f));
    EXPECT_EQ(state.savedKeyboardBrightness, std::optional(0.5f));
    ASSERT_EQ(state.savedAudioOutputs.size(), 1u);
    EXPECT_EQ(state.savedAudioOutputs[0].deviceUID, "spk");
    EXPECT_FLOAT_EQ(state.savedAudioOutputs[0].volume, 0.6f);
    EXPECT_FALSE(state.savedAudioOutputs[0].muted);
    for (const FrozenProcess& entry : state.frozenProcesses) {
        EXPECT_TRUE(entry.identity) << entry.pid;
        EXPECT_TRUE(pumpUntil([&] { return isStopped(entry.pid); })) << entry.pid;
    }
    EXPECT_FALSE(countdownTicks(*run)) << "the countdown runs on with the lid closed";

    sim({"lid", "open"});
    ASSERT_TRUE(pumpUntil([&] { return journal() && journal()->frozenProcesses.empty(); },
                          testkit::kStateLimit))
        << run->output().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return journal()->savedAudioOutputs.empty(); }, 10s));
    QString opened;
    EXPECT_TRUE(
        showHolds({"display 1 built-in brightness 0.8 awake", "keyboard 1 built-in level 0.5",
                   "audio spk volume 0.6 unmuted", "docker desktop running"},
                  opened))
        << opened.toStdString();
    EXPECT_TRUE(pumpUntil([&] { return !journal()->dockerFrozen; }));
    for (const FrozenProcess& entry : state.frozenProcesses) {
        EXPECT_TRUE(pumpUntil([&] { return !isStopped(entry.pid); })) << entry.pid;
    }
    EXPECT_TRUE(countdownTicks(*run));
}

// Started from a shell of a listed terminal, the application stops the terminal's other work at
// lid close, but neither itself nor the shell and the terminal it runs under.
TEST_F(LidEndToEndTest, RunInsideAListedTerminalItNeverStopsItselfOrWhatItRunsUnder) {
    const QString terminalId = "org.example.Terminal";
    writeLidConfig({terminalId}, false);
    testkit::Harness run(m_machine, m_state, {terminalId, "Terminal"});
    startSession(run);
    const qint64 terminal = run.applicationPid();
    // The terminal's shell runs the application and, beside it, other work.
    qint64 sleeper = 0;
    bool underTerminal = false;
    ASSERT_TRUE(pumpUntil([&] {
        for (const ProcessEntry& entry : ProcessTable::snapshot()) {
            if (entry.ppid != terminal) {
                continue;
            }
            if (entry.pid == run.pid()) {
                underTerminal = true;
            } else {
                sleeper = entry.pid;
            }
        }
        return underTerminal && sleeper > 0;
    }));

    sim({"lid", "close"});
    ASSERT_TRUE(pumpUntil([&] { return log().contains("froze Terminal (1 pid(s), 0 skipped)"); },
                          testkit::kStateLimit))
        << log().toStdString() << run.output().toStdString();
    EXPECT_EQ(frozen(),
              (std::vector<FrozenProcess>{{static_cast<qint32>(sleeper),
                                           ProcStat::read(static_cast<qint32>(sleeper))
                                               ->identity(SignalProcessControl::bootSession())}}));
    EXPECT_TRUE(pumpUntil([&] { return isStopped(sleeper); }));
    EXPECT_FALSE(isStopped(run.pid()));
    EXPECT_FALSE(isStopped(terminal));
    for (const qint64 pid : {terminal, run.pid()}) {
        EXPECT_TRUE(log().contains("freeze: pid " + QString::number(pid) +
                                   " of Terminal is Wyndlark or one of its ancestors; skipped"))
            << pid << log().toStdString();
    }

    sim({"lid", "open"});
    ASSERT_TRUE(pumpUntil([&] { return journal() && journal()->frozenProcesses.empty(); },
                          testkit::kStateLimit))
        << run.output().toStdString();
    EXPECT_TRUE(pumpUntil([&] { return !isStopped(sleeper); }));
    EXPECT_TRUE(countdownTicks(run));
}

// The first Docker check hangs: the lid opening cuts it short, without waiting for its time-out.
// The hung check opens the lid itself, so that the open comes inside the time-out however slowly
// this test's own processes start.
TEST_F(LidEndToEndTest, ALidReopenedDuringAHungDockerCheckLeavesDockerAloneAtOnce) {
    writeLidConfig({}, true);
    ASSERT_GT(startDocker(), 0);
    m_machine.setFault("docker", R"({"lid": "open", "hang": true})");
    auto run = harness();
    startSession(*run);

    sim({"lid", "close"});
    const QString leftAlone = "docker rule: lid opened during the first check, Docker left alone";
    QString seen;
    ASSERT_TRUE(pumpUntil(
        [&] {
            seen = log();
            return seen.contains(leftAlone);
        },
        testkit::kStateLimit))
        << seen.toStdString();
    // The open cut the check short: it had not run into its time-out, which it reports first.
    EXPECT_FALSE(seen.left(seen.indexOf(leftAlone)).contains("docker rule: first check failed"))
        << seen.toStdString();
    EXPECT_EQ(dockerRuns(), 1);
    EXPECT_TRUE(show().contains("\ndocker desktop running\n"));
    EXPECT_FALSE(journal()->dockerFrozen);
}

// Killed while the second Docker check hangs: the intent is journaled without identity, nothing
// was stopped, and the agent that restores after the kill resumes nothing.
TEST_F(LidEndToEndTest, KilledDuringAHungSecondDockerCheckNothingIsStoppedOrResumed) {
    writeLidConfig({}, true);
    const qint64 docker = startDocker();
    m_machine.setFault("docker", R"([{"times": 1}, {"hang": true}])");
    auto run = harness();
    startSession(*run);

    sim({"lid", "close"});
    ASSERT_TRUE(pumpUntil([&] { return dockerRuns() == 2 && frozenPid(docker, false); },
                          testkit::kStateLimit))
        << log().toStdString();
    run->killHard();
    const std::vector<FrozenProcess> intent = frozen();
    EXPECT_TRUE(journal()->dockerFrozen);
    for (const FrozenProcess& entry : intent) {
        EXPECT_FALSE(entry.identity) << entry.pid;
        EXPECT_FALSE(isStopped(entry.pid)) << entry.pid;
    }

    agentRestores();
    for (const FrozenProcess& entry : intent) {
        EXPECT_TRUE(testkit::isAlive(entry.pid)) << entry.pid;
        EXPECT_FALSE(isStopped(entry.pid)) << entry.pid;
        EXPECT_TRUE(reported(entry.pid)) << log().toStdString();
    }
    EXPECT_TRUE(show().contains("\ndocker desktop running\n"));
}

// Killed after the stop signals but before the write that confirms them: the pids have no
// identity in the journal, so they stay stopped and are only reported.
TEST_F(LidEndToEndTest, KilledBeforeTheFreezeIsConfirmedThePidsStayStoppedAndAreReported) {
    ASSERT_NO_FATAL_FAILURE(freezeEditorAndKillAt("after-sigstop"));
    EXPECT_TRUE(frozenPid(m_editor, false));

    agentRestores();
    EXPECT_TRUE(isStopped(m_editor));
    EXPECT_TRUE(frozenPid(m_editor, false));
    EXPECT_TRUE(reported(m_editor)) << log().toStdString();
}

// Killed right after the confirming write: the agent proves the identity and resumes them.
TEST_F(LidEndToEndTest, KilledAfterTheFreezeIsConfirmedTheAgentResumesThePids) {
    ASSERT_NO_FATAL_FAILURE(freezeEditorAndKillAt("freeze-confirmed"));
    EXPECT_TRUE(frozenPid(m_editor, true));

    agentRestores();
    EXPECT_TRUE(pumpUntil([&] { return !isStopped(m_editor); }, testkit::kStateLimit));
    EXPECT_TRUE(pumpUntil([&] { return frozen().empty(); }, testkit::kStateLimit));
    EXPECT_TRUE(pumpUntil([&] {
        return log().contains("stopped process " + QString::number(m_editor) + " resumed");
    })) << log().toStdString();
}

// The speaker is unplugged while the lid is closed: its restore waits until it comes back.
// A keyboard without a backlight is skipped with its line.
TEST_F(LidEndToEndTest, AnOutputGoneWhileClosedIsRestoredWhenItComesBack) {
    writeLidConfig({}, false);
    sim({"keyboard", "remove"});
    auto run = harness();
    startSession(*run);

    sim({"lid", "close"});
    ASSERT_TRUE(pumpUntil([&] { return show().contains("\naudio spk volume 0.6 muted\n"); },
                          testkit::kStateLimit))
        << log().toStdString();
    EXPECT_TRUE(log().contains("no built-in keyboard backlight; skipped")) << log().toStdString();
    sim({"audio", "remove", "spk"});
    sim({"lid", "open"});
    ASSERT_TRUE(pumpUntil([&] { return log().contains("lid open"); }, testkit::kStateLimit));
    ASSERT_TRUE(
        pumpUntil([&] { return show().contains("\ndisplay 1 built-in brightness 0.8 awake\n"); },
                  testkit::kStateLimit));
    ASSERT_EQ(journal()->savedAudioOutputs.size(), 1u) << run->output().toStdString();

    sim({"audio", "add", "spk", "--volume", "0.1", "--muted"});
    ASSERT_TRUE(pumpUntil([&] { return show().contains("\naudio spk volume 0.6 unmuted\n"); },
                          testkit::kStateLimit))
        << show().toStdString() << log().toStdString();
    EXPECT_TRUE(pumpUntil([&] { return journal()->savedAudioOutputs.empty(); }, 10s));
}

} // namespace
} // namespace wyndlark
