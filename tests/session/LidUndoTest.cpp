/*
 * Tests undoing lid-close actions through lid.undoLidActions on a harness built from a journal.
 * Stopped processes are resumed, using real children or a fake process control with a scripted
 * report. Brightness levels the system refuses are kept and reported, and a kept level is checked
 * again later. Each test checks the journal left on disk, the published lastError and failCount,
 * and the info log.
 */
#include "support/SessionHarness.h"

#include "app/process/ProcStat.h"
#include "support/Processes.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::finish;
using testkit::pumpUntil;
using testkit::SessionHarness;

// Expected report for pids journaled without identity; pids is inserted as given, so callers pass
// the exact text the code prints.
QString unverifiableText(const QString& pids) {
    return "pid(s) " + pids +
           " are stopped but journaled without identity, so Wyndlark cannot prove it froze them "
           "and will not resume them. Either an older build recorded the pid alone, or a freeze "
           "stopped the pid and Wyndlark quit, crashed or failed to write before the stop was "
           "confirmed in the journal. Check each one first, for example `ps -o "
           "pid,stat,lstart,command -p <pid>`, and only if it is a process you expected Wyndlark "
           "to freeze run `kill -CONT <pid>`; the entry stays in the journal until resumed or gone";
}

// A real child process, stopped with SIGSTOP unless told otherwise, with the identity that
// proves it; killed when the test ends.
class Child {
public:
    // Starts a 30 s sleep and reads its identity with the boot session. If the stat cannot be
    // read, the test fails and the identity stays default. When asked, it stops the child with
    // SIGSTOP and pumps until the stop is visible.
    explicit Child(bool stop = true) {
        m_process.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        EXPECT_TRUE(m_process.waitForStarted());
        pid = static_cast<qint32>(m_process.processId());
        const auto stat = ProcStat::read(pid);
        EXPECT_TRUE(stat.has_value());
        identity = stat ? stat->identity(SignalProcessControl::bootSession()) : ProcessIdentity{};
        if (stop) {
            EXPECT_EQ(::kill(pid, SIGSTOP), 0);
            EXPECT_TRUE(pumpUntil([this] { return testkit::isStopped(pid); }));
        }
    }
    ~Child() { exit(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Gone from the process table: killed and reaped.
    void exit() {
        // Only kills a process still running, then waits up to 5000 ms so it is reaped and leaves
        // the process table.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    qint32 pid = 0;
    ProcessIdentity identity;

private:
    QProcess m_process;
};

void undo(SessionHarness& harness) {
    finish(harness.core->lid.undoLidActions());
}

// Only a process proven by its identity is resumed: one journaled without identity stays stopped,
// stays journaled and is reported, and one that is gone leaves the journal.
TEST(LidUndo, ResumesTheChildProvenByItsIdentityAndReportsTheOneJournaledWithout) {
    // proven is stopped with a real identity. gone exits before the journal is built, so its pid
    // is journaled but no longer exists. anonymous is stopped but journaled without identity.
    Child proven;
    Child gone;
    gone.exit();
    Child anonymous;
    SessionHarness harness;
    RuntimeState journal;
    journal.frozenProcesses = {
        {proven.pid, proven.identity}, {gone.pid, gone.identity}, {anonymous.pid, std::nullopt}};
    journal.dockerFrozen = true;
    harness.build(journal);

    undo(harness);

    // Only proven resumes; anonymous stays stopped, since nothing proves it was frozen by the app.
    EXPECT_TRUE(pumpUntil([&] { return !testkit::isStopped(proven.pid); }));
    EXPECT_TRUE(testkit::isStopped(anonymous.pid));
    // The journal keeps only the unverifiable pid, and dockerFrozen stays set while a pid remains.
    RuntimeState left;
    left.frozenProcesses = {{anonymous.pid, std::nullopt}};
    left.dockerFrozen = true;
    EXPECT_EQ(harness.journalOnDisk(), left);
    EXPECT_EQ(harness.log.infos(),
              QStringList{"resumed 1 frozen pid(s); 1 gone, 0 failed, 1 unverifiable, 0 "
                          "unobserved"});
    EXPECT_EQ(harness.core->published.lastError(),
              unverifiableText(QString::number(anonymous.pid)));
    // The unverifiable pid is reported as one failure.
    EXPECT_EQ(harness.core->published.failCount(), 1);
}

// What cannot be resumed stays journaled; the errors come in a fixed order after a failure carried
// from earlier in the same run, and are recorded once.
TEST(LidUndo, KeepsWhatCouldNotBeResumedAndReportsItOnceAfterACarriedFailure) {
    // A single made-up identity for every proven pid, since the fake process control decides the
    // outcome from resumeReport.
    const ProcessIdentity identity{100, 5000, "boot-A"};
    struct Case {
        const char* name;
        std::vector<FrozenProcess> frozen;
        // As the cases show, the report fields list pids as resumed, failed, unverifiable,
        // unobserved and gone, in that order.
        std::optional<ResumeReport> report;
        bool audioFails;
        std::vector<FrozenProcess> left;
        bool dockerLeft;
        std::optional<QString> lastError;
        int failures;
    };
    // An audio restore failure from earlier in the same undo; the process errors are appended
    // after it.
    const QString carried =
        "could not restore audio on Speakers: set volume failed (OSStatus -1); kept in the "
        "journal to retry";
    const std::vector<Case> cases = {
        {"every pid resumed or gone",
         {{1, identity}, {2, identity}},
         ResumeReport{{1}, {}, {}, {}, {2}},
         false,
         {},
         false,
         {},
         0},
        {"failed, unobserved and unverifiable",
         {{1, identity}, {2, identity}, {3, std::nullopt}, {4, identity}},
         ResumeReport{{4}, {1}, {3}, {2}, {}},
         true,
         {{1, identity}, {2, identity}, {3, std::nullopt}},
         true,
         carried +
             ". could not resume pid(s) 1; kept in the journal to retry. could not read the "
             "state of pid(s) 2; kept in the journal to retry. " +
             unverifiableText("3"),
         2},
        {"Docker paused with no process left", {}, {}, false, {}, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        RuntimeState journal;
        journal.frozenProcesses = c.frozen;
        journal.dockerFrozen = true;
        // The saved output fails to restore, which produces the carried audio error.
        if (c.audioFails) {
            journal.savedAudioOutputs = {{"speakers", "Speakers", 0.7f, false, "save-1"}};
            harness.audio.failure = AudioControlError{"set volume", -1};
        }
        harness.build(journal);
        harness.processControl.resumeReport = c.report;

        undo(harness);

        // The fake is called once for all journaled pids, or not at all when none are journaled.
        EXPECT_EQ(harness.processControl.resumed.size(), c.frozen.empty() ? 0u : 1u);
        EXPECT_EQ(harness.journalOnDisk().frozenProcesses, c.left);
        EXPECT_EQ(harness.journalOnDisk().dockerFrozen, c.dockerLeft);
        EXPECT_EQ(harness.core->published.lastError(), c.lastError);
        // The carried audio error and the combined process errors count as two failures, however
        // many kinds of pid fail.
        EXPECT_EQ(harness.core->published.failCount(), c.failures);
    }
}

// A brightness the system refuses to restore stays journaled, marked refused, and is reported in
// one sentence per level, the wording following their number. A flag already set is not written
// again.
TEST(LidUndo, ALevelTheSystemRefusesToRestoreIsKeptMarkedAndReported) {
    const QString displayWhy = "DisplayServices is not measured on macOS 27";
    const QString keyboardWhy = "the keyboard client does not match";
    struct Case {
        const char* name;
        bool keyboardRefused;
        bool alreadyMarked;
        bool journalBreaks;
        QString lastError;
    };
    // The message is a lead, one sentence per refused level, then a closing whose wording is
    // singular for one level and plural for two.
    const QString lead = "could not restore the brightness saved before the lid closed on this "
                         "macOS build. ";
    const QString one = " Set the level with the brightness keys or Control Center; the saved "
                        "value stays in the journal for a version that can restore it";
    const std::vector<Case> cases = {
        {"one", false, false, false, lead + "Display brightness 0.7: " + displayWhy + "." + one},
        {"two", true, false, false,
         lead + "Display brightness 0.7: " + displayWhy +
             ". Keyboard backlight 0.4: " + keyboardWhy +
             ". Set the levels with the brightness keys or Control Center; the saved values stay "
             "in the journal for a version that can restore them"},
        {"already marked, journal unwritable", false, true, true,
         lead + "Display brightness 0.7: " + displayWhy + "." + one},
        {"not marked, journal unwritable", false, false, true,
         lead + "Display brightness 0.7: " + displayWhy + "; it could not be marked as refused ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        RuntimeState journal;
        journal.savedDisplayBrightness = 0.7f;
        journal.displayRestoreRefused = c.alreadyMarked;
        if (c.keyboardRefused) {
            journal.savedKeyboardBrightness = 0.4f;
            harness.keyboard.refusalText = keyboardWhy;
        }
        harness.build(journal);
        // The display refusal is set after build, so it applies only to this undo.
        harness.display.refusalText = displayWhy;
        const QString stateFile = harness.file(Store::stateFileName);
        if (c.journalBreaks) {
            // Once the transaction has read the journal, it can no longer be written.
            harness.display.during = [&] {
                if (QFile::remove(stateFile)) {
                    QDir().mkdir(stateFile);
                }
            };
        }

        undo(harness);

        ASSERT_TRUE(harness.core->published.lastError());
        const QString lastError = *harness.core->published.lastError();
        if (c.journalBreaks && !c.alreadyMarked) {
            EXPECT_TRUE(lastError.startsWith(c.lastError)) << lastError.toStdString();
            EXPECT_TRUE(lastError.endsWith("), so it still counts as not restored." + one));
        } else {
            EXPECT_EQ(lastError, c.lastError);
        }
        EXPECT_EQ(harness.core->published.failCount(), 1);
        // A refused level is never written, yet the display is woken once.
        EXPECT_TRUE(harness.display.levelsSet.empty());
        EXPECT_EQ(harness.display.wakes, 1);
        // The journal is only read back when it could still be written.
        if (!c.journalBreaks) {
            EXPECT_TRUE(harness.journalOnDisk().displayRestoreRefused);
            EXPECT_EQ(harness.journalOnDisk().keyboardRestoreRefused, c.keyboardRefused);
            EXPECT_EQ(harness.journalOnDisk().savedDisplayBrightness, 0.7f);
        }
    }
}

// What waits is logged in one line and read again 3 s later; an undo with nothing waiting drops a
// re-check scheduled before it. Without saved levels the display is not woken.
TEST(LidUndo, WhatWaitsIsCheckedAgainInThreeSecondsAndNothingWaitingCancelsTheCheck) {
    SessionHarness harness;
    RuntimeState journal;
    journal.savedDisplayBrightness = 0.3f;
    journal.displayRestoreRefused = true;
    harness.build(journal);

    // The lid state is not set here, so it is not known to be open. The kept level is not read,
    // and a recheck is scheduled for 3 s later.
    undo(harness);
    EXPECT_EQ(harness.log.infos(),
              QStringList{"display brightness 0.3, kept after a refused restore, not read: the lid "
                          "is not known to be open; nothing written or cleared, tried again in "
                          "3.0 seconds"});
    EXPECT_TRUE(harness.core->keptRecheck.isScheduled());
    EXPECT_EQ(harness.display.wakes, 1);

    // With the lid open, this undo reads 0.6 once, clears the journal and cancels the earlier
    // recheck; 60 s later the read count is still 1.
    harness.lidClosed = false;
    harness.display.level = 0.6f;
    undo(harness);
    EXPECT_FALSE(harness.core->keptRecheck.isScheduled());
    EXPECT_EQ(harness.journalOnDisk(), RuntimeState{});
    harness.clock.advance(runtime::Seconds(60));
    EXPECT_EQ(harness.display.reads, 1) << "the cancelled re-check never reads";

    // With nothing saved, the display is not woken and no reassert task is published.
    undo(harness);
    EXPECT_EQ(harness.display.wakes, 2) << "nothing saved, nothing woken";
    EXPECT_EQ(harness.core->published.reassertTask(), std::nullopt);
}

} // namespace
} // namespace wyndlark
