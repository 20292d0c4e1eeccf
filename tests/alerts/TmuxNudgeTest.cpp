/*
 * Tests TmuxNudge at three levels: the parser that turns one line of tmux pane-query output into a
 * pane id or a skip reason, the loop that walks a list of targets through an injected runner, and
 * end-to-end runs against a real tmux reached through the simulated machine's shim. The loop test
 * checks how results are counted and how the permission callback and cancellation token stop the
 * walk. The end-to-end fixture starts detached sessions, marks panes with the nudge options, then
 * reads the shim's recorded command lines to see which panes got send-keys. Captured log lines are
 * the main evidence of each skip or failure.
 */
#include "app/alerts/TmuxNudge.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using Check = TmuxNudge::PaneCheck;
using Pane = TmuxNudge::Pane;
using Skip = TmuxNudge::Skip;

// The table pins the reply format: exactly four fields, an id of a percent sign followed by
// digits, then three flags that must each be 0 or 1. Line feeds, carriage returns and the Unicode
// line and paragraph separators split fields, but a tab does not, so "%1\t0 0 0" has three fields.
// The field count and flags are checked before the id, so "% 1 0 0 0" is reported as bad state,
// not a bad id. When several flags are set, the second field wins first ("dead"), then the third
// (copy/choose mode), then the fourth (input disabled).
TEST(TmuxPaneCheckTest, ReadsThePaneQuery) {
    const struct {
        QString output;
        Check expected;
    } cases[] = {
        {QStringLiteral("%12 0 0 0\n"), Pane{QStringLiteral("%12")}},
        {QStringLiteral("%3\r\n0\u20280\u20290"), Pane{QStringLiteral("%3")}},
        {QStringLiteral(""), Skip{QStringLiteral("pane state unverifiable (no such pane)")}},
        {QStringLiteral("  \n"), Skip{QStringLiteral("pane state unverifiable (no such pane)")}},
        {QStringLiteral("%1 0 0 0 0\n"),
         Skip{QStringLiteral("pane state unverifiable (%1 0 0 0 0)")}},
        {QStringLiteral("%1 0 2 0"), Skip{QStringLiteral("pane state unverifiable (%1 0 2 0)")}},
        // A tab does not separate fields.
        {QStringLiteral("%1\t0 0 0"), Skip{QStringLiteral("pane state unverifiable (%1\t0 0 0)")}},
        {QStringLiteral("12 0 0 0"), Skip{QStringLiteral("pane id unverifiable (12 0 0 0)")}},
        {QStringLiteral("% 0 0 0 "), Skip{QStringLiteral("pane id unverifiable (% 0 0 0)")}},
        {QStringLiteral("%\t 0 0 0"), Skip{QStringLiteral("pane id unverifiable (%\t 0 0 0)")}},
        {QStringLiteral("% 1 0 0 0"), Skip{QStringLiteral("pane state unverifiable (% 1 0 0 0)")}},
        {QStringLiteral("%a 0 0 0"), Skip{QStringLiteral("pane id unverifiable (%a 0 0 0)")}},
        {QStringLiteral("%1;x 0 0 0"), Skip{QStringLiteral("pane id unverifiable (%1;x 0 0 0)")}},
        {QStringLiteral("%7 1 1 1"), Skip{QStringLiteral("pane %7 is dead")}},
        {QStringLiteral("%7 0 1 1"),
         Skip{QStringLiteral("pane %7 is in copy/choose mode; keys would not reach the program")}},
        {QStringLiteral("%7 0 0 1"), Skip{QStringLiteral("pane %7 input is disabled")}},
    };
    // Streaming the input into each failure identifies which row broke.
    for (const auto& entry : cases) {
        EXPECT_EQ(TmuxNudge::check(entry.output), entry.expected) << entry.output.toStdString();
    }
}

// The fake runner records every target it is handed and scripts one outcome per name, so the
// count, the run order and the log can each be traced by hand.
TEST(TmuxNudgeLoopTest, CountsTypedTargetsAndStopsWhenTold) {
    testkit::LogCapture log;
    QStringList ran;
    bool permitted = true;
    runtime::CancellationToken cancel;
    // The runner's bool is left unnamed; the "+ Enter" in the logged lines follows from the loop's
    // second argument being true.
    const TmuxNudge nudge(
        [&](QString target, bool, runtime::CancellationToken) -> QCoro::Task<TmuxNudge::RunResult> {
            ran << target;
            if (target == u"boom") {
                // A runner error becomes an "error: ... failed:" line and does not stop the walk;
                // "skipped" is still run afterwards.
                co_return std::unexpected(CommandError(ShellError::launchFailed(
                    QStringLiteral("tmux"), QStringLiteral("not found in /usr/bin/tmux"))));
            }
            if (target == u"stop") {
                // Permission is only withdrawn here, after "stop" has been handed to the runner,
                // so "stop" is still sent and counted and only the next target is refused.
                permitted = false;
            }
            // A false result adds nothing to the count, and the expected log shows the loop writes
            // no line for it.
            co_return target != u"skipped";
        });
    // The empty first target never reaches the runner and leaves no log line.
    const int count = testkit::finish(nudge.nudge(
        {QString(), QStringLiteral("a"), QStringLiteral("boom"), QStringLiteral("skipped"),
         QStringLiteral("stop"), QStringLiteral("never")},
        true, [&] { return permitted; }, cancel));
    // Two counted: "a" and "stop" return true; "boom" errors, "skipped" returns false, the empty
    // target is dropped and "never" is refused once permitted is false.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("a"), QStringLiteral("boom"),
                                QStringLiteral("skipped"), QStringLiteral("stop")}));
    // "never" is logged as skipped with "session stopped", the result of the permission callback
    // returning false.
    EXPECT_EQ(log.tagged(),
              (QStringList{
                  QStringLiteral("info: tmux nudge sent to a: continue + Enter"),
                  QStringLiteral("error: tmux nudge to boom failed: could not launch tmux: not "
                                 "found in /usr/bin/tmux"),
                  QStringLiteral("info: tmux nudge sent to stop: continue + Enter"),
                  QStringLiteral("info: tmux nudge to never skipped: session stopped"),
              }));

    // Clearing the capture makes the next expectation see only the cancelled run's lines.
    log.clear();
    // The token is cancelled before the call, so even with permission granted the single target
    // yields a count of 0 and only the "cancelled" line.
    cancel.cancel();
    EXPECT_EQ(testkit::finish(nudge.nudge(
                  {QStringLiteral("a")}, false, [] { return true; }, cancel)),
              0);
    EXPECT_EQ(log.tagged(),
              QStringList{QStringLiteral("info: tmux nudge to a skipped: cancelled")});
}

// Real tmux behind the machine's shim.
class TmuxEndToEndTest : public ::testing::Test {
protected:
    // Each test needs a working simulated machine and the tmux shim at the Homebrew path inside
    // it.
    void SetUp() override {
        ASSERT_TRUE(m_machine.error().isEmpty()) << m_machine.error().toStdString();
        ASSERT_TRUE(QFile::exists(shim()));
    }
    // Killing the server keeps sessions from one test out of the next; the guard is needed because
    // one test deletes the shim.
    void TearDown() override {
        if (QFile::exists(shim())) {
            tmux({QStringLiteral("kill-server")});
        }
    }

    // The tmux path is mapped into the simulated machine's root, so every call here goes through
    // the shim and is recorded.
    QString shim() const { return m_machine.path(QStringLiteral("/opt/homebrew/bin/tmux")); }

    // Runs tmux synchronously with up to 10 s to finish and returns trimmed standard output; the
    // exit status is ignored, so callers judge success from what was printed.
    QString tmux(const QStringList& args) {
        QProcess process;
        process.start(shim(), args);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    // Starts a detached session whose one pane runs `command`; gives the pane id.
    QString session(const QString& name, const QString& command) {
        // The fixed 80x20 size gives the detached session a definite pane size.
        tmux({QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-s"), name,
              QStringLiteral("-x"), QStringLiteral("80"), QStringLiteral("-y"),
              QStringLiteral("20"), command});
        // With -p, display-message prints the expanded format, here the id of the session's active
        // pane.
        return tmux({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("-t"),
                     name, QStringLiteral("#{pane_id}")});
    }
    // Marks a pane by setting a pane-level user option to "on"; TmuxNudge::kOlderMarkOption can be
    // passed to mark with the other recognised option.
    void mark(const QString& pane, const char* option = TmuxNudge::kMarkOption) {
        tmux({QStringLiteral("set-option"), QStringLiteral("-p"), QStringLiteral("-t"), pane,
              QString::fromLatin1(option), QStringLiteral("on")});
    }
    // A pane that waits for one line and stores it in `file`.
    QString reader(const QString& name, const QString& file) {
        // The pane blocks until one line arrives on its input, writes it without a trailing
        // newline, then sleeps so it is still alive while the test inspects it.
        return session(name, QStringLiteral("read line; printf %s \"$line\" > ") + file +
                                 QStringLiteral("; sleep 30"));
    }
    // Uses the live runner with permission always granted, allowing 60 s because a hanging tmux
    // takes a 5 s timeout per target.
    int nudge(const QStringList& targets, bool pressEnter) {
        const TmuxNudge nudger(TmuxNudge::liveRunner());
        return testkit::finish(nudger.nudge(targets, pressEnter, [] { return true; }),
                               std::chrono::seconds(60));
    }
    QStringList sendKeysTargets() const {
        QStringList out;
        // Only send-keys calls count; index 2 is the value after "-t", so the list holds the
        // targets keys were actually sent to.
        for (const auto& run : m_machine.commands(QStringLiteral("/opt/homebrew/bin/tmux"))) {
            if (run.arguments.value(0) == u"send-keys") {
                out << run.arguments.value(2);
            }
        }
        return out;
    }

    testkit::SimulatedMachine m_machine;
    testkit::LogCapture m_log;
};

// Targets are named three ways: by session name, by session:window.pane, and an unmarked session;
// 2 is expected because only the first two are marked.
TEST_F(TmuxEndToEndTest, TypesIntoMarkedPanesOnly) {
    const QString got = m_machine.root() + QStringLiteral("/got");
    const QString gotOlder = m_machine.root() + QStringLiteral("/got-older");
    const QString marked = reader(QStringLiteral("work"), got);
    const QString older = reader(QStringLiteral("older"), gotOlder);
    const QString plain = session(QStringLiteral("plain"), QStringLiteral("sleep 30"));
    mark(marked);
    mark(older, TmuxNudge::kOlderMarkOption);
    // Guards the pane-id comparisons below against a failed session start.
    ASSERT_TRUE(marked.startsWith(u'%')) << marked.toStdString();

    EXPECT_EQ(
        nudge({QStringLiteral("work"), QStringLiteral("older:0.0"), QStringLiteral("plain")}, true),
        2);
    // The pane writes its file asynchronously after the keys arrive, so the test pumps until both
    // files exist.
    EXPECT_TRUE(testkit::pumpUntil([&] { return QFile::exists(got) && QFile::exists(gotOlder); }));
    QFile typed(got);
    ASSERT_TRUE(typed.open(QIODevice::ReadOnly));
    // Exactly "continue", since printf %s adds no newline.
    EXPECT_EQ(typed.readAll(), QByteArray("continue"));
    // Sends go to the resolved pane ids, not to the names given, and the unmarked pane is absent.
    EXPECT_EQ(sendKeysTargets(), (QStringList{marked, older}));
    // A skip for an unmarked pane is logged at info level and spells out the set-option command
    // that would mark it.
    EXPECT_TRUE(m_log.tagged().contains(
        QStringLiteral("info: tmux nudge to plain skipped: pane ") + plain +
        QStringLiteral(" is not marked for nudges; mark it with: tmux set-option -p -t ") + plain +
        QStringLiteral(" @wyndlark-nudge on")));
    EXPECT_TRUE(
        m_log.tagged().contains(QStringLiteral("info: tmux nudge sent to work: continue + Enter")));
}

// Builds one pane in each blocking state (dead, in copy mode, input disabled), marks them, and
// adds targets shaped like tmux command separators and options, expecting no send-keys at all.
TEST_F(TmuxEndToEndTest, SkipsPanesThatCannotTakeTheKeys) {
    const QString live = session(QStringLiteral("live"), QStringLiteral("sleep 30"));
    // remain-on-exit is set after "live" starts but before "dead", so the pane whose command is
    // `true` stays behind as a dead pane instead of closing.
    tmux({QStringLiteral("set-option"), QStringLiteral("-g"), QStringLiteral("remain-on-exit"),
          QStringLiteral("on")});
    const QString dead = session(QStringLiteral("dead"), QStringLiteral("true"));
    const QString copying = session(QStringLiteral("copying"), QStringLiteral("sleep 30"));
    const QString closed = session(QStringLiteral("closed"), QStringLiteral("sleep 30"));
    // Every pane a target could resolve to is marked but cannot take keys, so no target, however
    // it is read, may end in send-keys.
    for (const QString& pane : {dead, copying, closed}) {
        mark(pane);
    }
    tmux({QStringLiteral("copy-mode"), QStringLiteral("-t"), copying});
    // select-pane -d disables input to the pane, which shows up as the input-disabled flag.
    tmux({QStringLiteral("select-pane"), QStringLiteral("-d"), QStringLiteral("-t"), closed});
    // The `true` command exits asynchronously; the test waits until tmux reports the pane dead
    // before nudging.
    ASSERT_TRUE(testkit::pumpUntil([&] {
        return tmux({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("-t"),
                     dead, QStringLiteral("#{pane_dead}")}) == u"1";
    }));

    const QStringList hostile = {QStringLiteral("s;"),        QStringLiteral("-x"),
                                 QStringLiteral(";"),         QStringLiteral("live;"),
                                 QStringLiteral("live\\;"),   QStringLiteral("live ; kill-server"),
                                 QStringLiteral("nosuch:0.0")};
    // pressEnter is false here; the count is 0 because every target is either blocked or unusable.
    EXPECT_EQ(nudge(QStringList{QStringLiteral("dead"), QStringLiteral("copying"),
                                QStringLiteral("closed")} +
                        hostile,
                    false),
              0);
    EXPECT_TRUE(sendKeysTargets().isEmpty());
    const QStringList messages = m_log.tagged();
    for (const QString& expected : {
             // Unlike the unmarked case, these blocked-pane skips are logged at error level.
             QStringLiteral("error: tmux nudge to dead skipped: pane ") + dead +
                 QStringLiteral(" is dead"),
             QStringLiteral("error: tmux nudge to copying skipped: pane ") + copying +
                 QStringLiteral(" is in copy/choose mode; keys would not reach the program"),
             QStringLiteral("error: tmux nudge to closed skipped: pane ") + closed +
                 QStringLiteral(" input is disabled"),
         }) {
        EXPECT_TRUE(messages.contains(expected)) << expected.toStdString();
    }
    // Each hostile target must leave either a tmux command error that names it after "-t" or a
    // skip line; both filters empty means it went unreported.
    for (const QString& target : hostile) {
        EXPECT_FALSE(
            messages.filter(QStringLiteral("-t ") + target + QStringLiteral(": ")).isEmpty() &&
            messages.filter(QStringLiteral("nudge to ") + target + QStringLiteral(" skipped"))
                .isEmpty())
            << target.toStdString() << "\n"
            << messages.join(u'\n').toStdString();
    }
    // The server is still there, with every pane untouched.
    EXPECT_EQ(tmux({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("-t"),
                    live, QStringLiteral("#{pane_id}")}),
              live);
}

// Covers three failures, each failing only its own target: no tmux server yet, a tmux call that
// hangs, and a tmux binary that cannot be found.
TEST_F(TmuxEndToEndTest, NoServerNoTmuxAndAHangingTmuxEachFailOneTarget) {
    // No session exists yet, so the pane query for "work" fails and is logged as a display-message
    // error.
    EXPECT_EQ(nudge({QStringLiteral("work")}, true), 0);
    EXPECT_FALSE(
        m_log.tagged().filter(QStringLiteral("error: tmux display-message -t work: ")).isEmpty());

    const QString got = m_machine.root() + QStringLiteral("/got");
    const QString marked = reader(QStringLiteral("work"), got);
    mark(marked);
    // The fault hangs only the first display-message call ("times": 1), so "first" times out and
    // "work" then succeeds, giving a count of 1.
    m_machine.setFault(QStringLiteral("tmux"),
                       R"({"args": ["display-message"], "times": 1, "hang": true})");
    m_log.clear();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(nudge({QStringLiteral("first"), QStringLiteral("work")}, true), 1);
    // At least 5 s must pass, showing the hang is ended by a real wall-clock timeout, not skipped.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(m_log.tagged().value(0), QStringLiteral("error: tmux nudge to first failed: ") +
                                           shim() + QStringLiteral(" did not finish within 5 s"));
    EXPECT_TRUE(testkit::pumpUntil([&] { return QFile::exists(got); }));

    // The server is killed while the shim still exists; afterwards TearDown's guard skips
    // kill-server.
    tmux({QStringLiteral("kill-server")});
    ASSERT_TRUE(QFile::remove(shim()));
    m_log.clear();
    EXPECT_EQ(nudge({QStringLiteral("work")}, true), 0);
    // The launch failure lists each tmux location that was searched.
    EXPECT_EQ(m_log.tagged(),
              QStringList{QStringLiteral(
                  "error: tmux nudge to work failed: could not launch tmux: not found in "
                  "/opt/homebrew/bin/tmux, /usr/local/bin/tmux, /usr/bin/tmux")});
}

} // namespace
} // namespace wyndlark
