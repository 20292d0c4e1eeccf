/*
 * Checks that SignalProcessControl sends SIGSTOP and SIGCONT only to processes whose recorded
 * identity still matches what a lookup reports now, and which list of the report each entry lands
 * in. An identity is a start time after boot in seconds and microseconds plus a boot session. Most
 * tests build the control from two injected callbacks: a lookup over a hand-filled table, and a
 * send that records each signal and returns a chosen errno. With those, nothing real is signalled.
 * The other tests signal only children they started themselves, and each test gets a recording log
 * sink and its own home directory.
 */
#include "app/process/SignalProcessControl.h"
#include "app/process/ProcStat.h"
#include "support/EventLoop.h"

#include "platform/UnifiedLog.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared for posix_spawn, which takes the environment to hand to the child; the zombie test
// passes the current one.
extern char** environ;

namespace wyndlark {
namespace {

// Recorded identity shared by most entries: started 100 s and 5000 µs after boot, in session
// boot-A.
const ProcessIdentity kIdentity{100, 5000, QStringLiteral("boot-A")};

// Copies the identity and overwrites its start seconds, start microseconds and boot session, so a
// table row can differ from kIdentity in just one of them.
ProcessIdentity with(ProcessIdentity identity, qint64 startedAt, qint32 micros, QString boot) {
    identity.startedAt = startedAt;
    identity.startedAtMicros = micros;
    identity.bootSession = std::move(boot);
    return identity;
}

// The parent defaults to 1, the planned parent that the suspend test gives every pid.
ProcessLookup present(bool stopped, ProcessIdentity identity = kIdentity, qint32 ppid = 1) {
    return ProcessLookup::present(ProcessSignalState{ppid, stopped, std::move(identity)});
}

// A process table and a kill(2) of our own making: the tests never signal anything but the
// children they started.
class SignalProcessControlTest : public ::testing::Test {
protected:
    // Saves whether the variable was set and not only its value, so TearDown can unset it again
    // instead of leaving it empty. It then points the variable at the temporary directory and
    // keeps the previous log sink.
    void SetUp() override {
        m_savedHome = qgetenv("WYNDLARK_HOME");
        m_hadHome = qEnvironmentVariableIsSet("WYNDLARK_HOME");
        qputenv("WYNDLARK_HOME", QFile::encodeName(m_dir.path()));
        m_previousSink = platform::UnifiedLog::setSink(m_log);
    }
    // Undoes SetUp: the sink first, then the variable.
    void TearDown() override {
        platform::UnifiedLog::setSink(m_previousSink);
        if (m_hadHome) {
            qputenv("WYNDLARK_HOME", m_savedHome);
        } else {
            qunsetenv("WYNDLARK_HOME");
        }
    }

    // The lookup records every pid it is asked about and answers absent for pids missing from
    // m_table. The send records each pid and signal and returns the errno listed in m_sendErrors,
    // or 0 for success.
    SignalProcessControl fake() {
        return SignalProcessControl(
            [this](qint32 pid) {
                m_lookedUp.push_back(pid);
                auto found = m_table.find(pid);
                return found == m_table.end() ? ProcessLookup::absent() : found->second;
            },
            [this](qint32 pid, int signal) {
                m_sent.emplace_back(pid, signal);
                auto found = m_sendErrors.find(pid);
                return found == m_sendErrors.end() ? 0 : found->second;
            });
    }

    QTemporaryDir m_dir;
    std::shared_ptr<platform::RecordingLogSink> m_log =
        std::make_shared<platform::RecordingLogSink>();
    std::map<qint32, ProcessLookup> m_table;
    std::map<qint32, int> m_sendErrors;
    std::vector<qint32> m_lookedUp;
    std::vector<std::pair<qint32, int>> m_sent;

private:
    QByteArray m_savedHome;
    bool m_hadHome = false;
    std::shared_ptr<platform::UnifiedLogSink> m_previousSink;
};

// Pids 0 and -5 are gone before any lookup. A recorded identity that is missing (11) or has an
// empty boot session (12) is unverifiable. An unreadable row (13), or a row whose current identity
// has no boot session (16), is unobserved. A changed start second, boot or microsecond (17, 18,
// 19) counts as gone, as does ESRCH from send (21); EPERM (22) is failed and is the only thing
// logged.
TEST_F(SignalProcessControlTest, ResumeAndCancelStopsContinueOnlyProvenProcesses) {
    const std::optional<ProcessIdentity> none;
    const std::vector<FrozenProcess> entries = {
        {0, kIdentity},  {-5, kIdentity}, {11, none},      {12, with(kIdentity, 100, 5000, "")},
        {13, kIdentity}, {14, kIdentity}, {15, kIdentity}, {16, kIdentity},
        {17, kIdentity}, {18, kIdentity}, {19, kIdentity}, {20, kIdentity},
        {21, kIdentity}, {22, kIdentity}, {23, none},
    };
    m_table = {
        {11, present(true)},
        {12, present(true)},
        {13, ProcessLookup::unreadable(EACCES)},
        // 14 and 23 are absent.
        {15, present(false)},
        {16, present(true, with(kIdentity, 100, 5000, ""))},
        // 17: the pid now names a process started at another time.
        {17, present(true, with(kIdentity, 250, 5000, "boot-A"))},
        {18, present(true, with(kIdentity, 100, 5000, "boot-B"))},
        {19, present(true, with(kIdentity, 100, 6000, "boot-A"))},
        {20, present(true)},
        {21, present(true)},
        {22, present(true)},
    };
    m_sendErrors = {{21, ESRCH}, {22, EPERM}};

    const ResumeReport resumed = fake().resume(entries);
    EXPECT_EQ(resumed.resumed, (std::vector<qint32>{20}));
    EXPECT_EQ(resumed.failed, (std::vector<qint32>{22}));
    EXPECT_EQ(resumed.unverifiable, (std::vector<qint32>{11, 12}));
    EXPECT_EQ(resumed.unobserved, (std::vector<qint32>{13, 16}));
    // resume looks up 23 before judging its missing identity, so absent decides and it is gone; 15
    // is running, so there is nothing to resume.
    EXPECT_EQ(resumed.gone, (std::vector<qint32>{0, -5, 14, 15, 17, 18, 19, 21, 23}));
    EXPECT_EQ(m_sent,
              (std::vector<std::pair<qint32, int>>{{20, SIGCONT}, {21, SIGCONT}, {22, SIGCONT}}));
    EXPECT_EQ(m_log->messages(),
              (std::vector<QString>{"SIGCONT 22 failed: Operation not permitted"}));

    m_sent.clear();
    m_lookedUp.clear();
    const ResumeReport cancelled = fake().cancelStops(entries);
    // Not yet shown as stopped (15) is continued all the same.
    EXPECT_EQ(cancelled.resumed, (std::vector<qint32>{15, 20}));
    EXPECT_EQ(cancelled.failed, (std::vector<qint32>{22}));
    // cancelStops judges the recorded identity first, so 23 becomes unverifiable without any
    // lookup, as the loop below checks.
    EXPECT_EQ(cancelled.unverifiable, (std::vector<qint32>{11, 12, 23}));
    EXPECT_EQ(cancelled.unobserved, (std::vector<qint32>{13, 16}));
    EXPECT_EQ(cancelled.gone, (std::vector<qint32>{0, -5, 14, 17, 18, 19, 21}));
    EXPECT_EQ(m_sent, (std::vector<std::pair<qint32, int>>{
                          {15, SIGCONT}, {20, SIGCONT}, {21, SIGCONT}, {22, SIGCONT}}));
    for (qint32 unprovable : {0, -5, 11, 12, 23}) {
        EXPECT_EQ(std::count(m_lookedUp.begin(), m_lookedUp.end(), unprovable), 0)
            << "cancelStops looks up " << unprovable;
    }
}

// Every pid but 38 is skipped for one reason. The reasons are: non-positive (0), absent (30, 33),
// no recorded identity (31), empty recorded boot (32), parent 2 instead of 1 (34), changed start
// (35), no current boot (36), already stopped (37), or a send returning ESRCH (39) or EPERM (40).
TEST_F(SignalProcessControlTest, SuspendStopsOnlyProvenRunningProcessesWithTheirPlannedParent) {
    const std::vector<FrozenProcess> entries = {
        {0, kIdentity},  {30, kIdentity}, {31, std::nullopt}, {32, with(kIdentity, 100, 5000, "")},
        {33, kIdentity}, {34, kIdentity}, {35, kIdentity},    {36, kIdentity},
        {37, kIdentity}, {38, kIdentity}, {39, kIdentity},    {40, kIdentity},
    };
    m_table = {
        {31, present(false)},
        {32, present(false)},
        // 33 is absent.
        {34, present(false, kIdentity, 2)},
        {35, present(false, with(kIdentity, 250, 5000, "boot-A"))},
        {36, present(false, with(kIdentity, 100, 5000, ""))},
        {37, present(true)},
        {38, present(false)},
        {39, present(false)},
        {40, present(false)},
    };
    SignalProcessControl::ExpectedParents parents;
    for (qint32 pid = 31; pid <= 40; ++pid) {
        parents[pid] = 1;
    }
    // Gives pid 0 a planned parent, so a missing parent is not what keeps it from being signalled.
    parents[0] = 1;
    m_sendErrors = {{39, ESRCH}, {40, EPERM}};

    const SuspendReport report = fake().suspend(entries, parents);
    EXPECT_EQ(report.stopped, (std::vector<qint32>{38}));
    EXPECT_EQ(report.skipped, (std::vector<qint32>{0, 30, 31, 32, 33, 34, 35, 36, 37, 39, 40}));
    EXPECT_EQ(m_sent,
              (std::vector<std::pair<qint32, int>>{{38, SIGSTOP}, {39, SIGSTOP}, {40, SIGSTOP}}));

    // Only the empty recorded boot session and the EPERM failure are logged at error level; ESRCH
    // on 39 is not.
    const auto entriesLog = m_log->entries();
    std::vector<QString> errors;
    for (const auto& entry : entriesLog) {
        if (entry.level == LogLevel::error) {
            errors.push_back(entry.message);
        }
    }
    EXPECT_EQ(errors, (std::vector<QString>{
                          "SIGSTOP 32 skipped: no boot session in its identity, so it could "
                          "never be proven ours again",
                          "SIGSTOP 40 failed: Operation not permitted"}));
    // The changed-start case is logged exactly once, at a level other than error.
    EXPECT_EQ(std::count_if(entriesLog.begin(), entriesLog.end(),
                            [](const auto& entry) {
                                return entry.message ==
                                       "SIGSTOP 35 skipped: already stopped, exited, unreadable, "
                                       "or not the same process";
                            }),
              1);

    m_sent.clear();
    // With an empty parents map no pid has a planned parent, so 38, which passes every other
    // check, is skipped.
    EXPECT_EQ(fake().suspend({{38, kIdentity}}, {}).skipped, (std::vector<qint32>{38}))
        << "no planned parents, nothing to stop";
    EXPECT_TRUE(m_sent.empty());
}

// Stopping and continuing show in the live lookup only after a delay, so each state change is
// awaited by polling.
TEST_F(SignalProcessControlTest, StopsAndResumesARealChildOnlyWhileItsIdentityHolds) {
    QProcess child;
    child.start("/bin/sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted(5000));
    const auto pid = static_cast<qint32>(child.processId());

    const ProcessLookup lookup = SignalProcessControl::defaultStateLookup(pid);
    ASSERT_EQ(lookup.kind(), ProcessLookup::Kind::present);
    EXPECT_EQ(lookup.state()->ppid, ::getpid());
    EXPECT_FALSE(lookup.state()->stopped);
    EXPECT_EQ(lookup.state()->identity.bootSession, SignalProcessControl::bootSession());
    // For a live child that is not a zombie, both lookups give the same answer.
    EXPECT_EQ(SignalProcessControl::processTableState(pid), lookup);
    const ProcessIdentity identity = lookup.state()->identity;

    SignalProcessControl control;
    const FrozenProcess entry{pid, identity};
    // The planned parent is this test process, matching the ppid read above.
    EXPECT_EQ(control.suspend({entry}, {{pid, ::getpid()}}).stopped, (std::vector<qint32>{pid}));
    ASSERT_TRUE(testkit::pumpUntil(
        [&] { return SignalProcessControl::defaultStateLookup(pid).state()->stopped; }));
    EXPECT_EQ(control.suspend({entry}, {{pid, ::getpid()}}).skipped, (std::vector<qint32>{pid}))
        << "already stopped";

    // The same pid recorded for a process that started a second later, or in another boot, is
    // someone else: reported gone and left alone.
    const FrozenProcess other{pid, with(identity, identity.startedAt + 1, identity.startedAtMicros,
                                        identity.bootSession)};
    const FrozenProcess earlierBoot{
        pid, with(identity, identity.startedAt, identity.startedAtMicros, "another-boot")};
    // An entry with no recorded identity is unverifiable rather than gone.
    const FrozenProcess legacy{pid, std::nullopt};
    const ResumeReport refused = control.resume({other, earlierBoot, legacy});
    EXPECT_EQ(refused.gone, (std::vector<qint32>{pid, pid}));
    EXPECT_EQ(refused.unverifiable, (std::vector<qint32>{pid}));
    // None of the three refused entries was continued, so the child is still stopped.
    EXPECT_TRUE(SignalProcessControl::defaultStateLookup(pid).state()->stopped);

    EXPECT_EQ(control.resume({entry}).resumed, (std::vector<qint32>{pid}));
    EXPECT_TRUE(testkit::pumpUntil(
        [&] { return !SignalProcessControl::defaultStateLookup(pid).state()->stopped; }));
    // A running process has nothing to resume and lands in the same gone list as the killed and
    // reaped child below.
    EXPECT_EQ(control.resume({entry}).gone, (std::vector<qint32>{pid})) << "nothing to resume";

    child.kill();
    ASSERT_TRUE(child.waitForFinished(5000));
    EXPECT_EQ(control.resume({entry}).gone, (std::vector<qint32>{pid}));
}

// A child that has exited but has not been reaped is a zombie. defaultStateLookup still reports it
// present and not stopped, while processTableState reports it absent.
TEST_F(SignalProcessControlTest, TheTwoLookupsDisagreeOnlyAboutZombies) {
    pid_t pid = -1;
    char arg0[] = "/bin/true";
    char* argv[] = {arg0, nullptr};
    ASSERT_EQ(::posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ), 0);
    // Not reaped yet: the exited child stays in the table as a zombie.
    ASSERT_TRUE(testkit::pumpUntil([&] {
        auto stat = ProcStat::read(pid);
        return stat && stat->state == 'Z';
    }));
    const ProcessLookup live = SignalProcessControl::defaultStateLookup(pid);
    ASSERT_EQ(live.kind(), ProcessLookup::Kind::present);
    EXPECT_FALSE(live.state()->stopped);
    EXPECT_EQ(SignalProcessControl::processTableState(pid), ProcessLookup::absent());
    int status = 0;
    // Reaps the zombie so it does not outlive the test.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    for (qint32 missing : {0, -1, 0x7ffffff0}) {
        EXPECT_EQ(SignalProcessControl::defaultStateLookup(missing), ProcessLookup::absent());
        EXPECT_EQ(SignalProcessControl::processTableState(missing), ProcessLookup::absent());
    }
    // kill(2) would take these for process groups or every process.
    EXPECT_EQ(SignalProcessControl::defaultSend(0, SIGCONT), EINVAL);
    EXPECT_EQ(SignalProcessControl::defaultSend(-1, SIGCONT), EINVAL);
}

// A process name may hold spaces and parentheses, so the name runs to the last closing parenthesis
// and the fields are counted after it: state T, parent 777, start 123456 ticks. identityAt turns
// 123456 ticks at 100 per second into 1234 s and 560000 µs.
TEST(ProcStat, ReadsTheFieldsAfterTheLastParenthesis) {
    const QByteArray line = "4242 (evil) S 1 (x)) T 777 1 1 0 -1 4194304 100 0 0 0 1 2 0 0 20 0 1 "
                            "0 123456 1000 100\n";
    const auto stat = ProcStat::parse(line);
    ASSERT_TRUE(stat.has_value());
    EXPECT_EQ(stat->pid, 4242);
    EXPECT_EQ(stat->name, "evil) S 1 (x)") << "the name runs to the last parenthesis";
    // Padded with zero fields so the line is long enough to parse; only the replaced byte in the
    // name is checked.
    const QByteArray invalid = QByteArray("1 (") + char(0xff) + "ab) S 0 ";
    EXPECT_EQ(ProcStat::parse(invalid + QByteArray("0 ").repeated(18) + "5")->name,
              QString(QChar::ReplacementCharacter) + "ab")
        << "invalid bytes are replaced";
    EXPECT_EQ(stat->state, 'T');
    EXPECT_TRUE(stat->isStopped());
    EXPECT_EQ(stat->ppid, 777);
    EXPECT_EQ(stat->startTicks, 123456u);
    // Too few fields after the name, or no parenthesised name at all, parse to nothing.
    EXPECT_FALSE(ProcStat::parse("4242 (short) S 1 2").has_value());
    EXPECT_FALSE(ProcStat::parse("garbage").has_value());

    // Seconds and microseconds after boot, so that a step of the wall clock changes nothing.
    EXPECT_EQ(ProcStat::identityAt(123456, 100, "b"), (ProcessIdentity{1234, 560000, "b"}));

    // Reading this test process's own entry checks the live path against getpid and getppid.
    auto self = ProcStat::read(static_cast<qint32>(::getpid()));
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(self->pid, ::getpid());
    EXPECT_EQ(self->ppid, ::getppid());
    EXPECT_EQ(SignalProcessControl::bootSession().size(), 36) << "a UUID text";
}

} // namespace
} // namespace wyndlark
