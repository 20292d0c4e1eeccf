/*
 * Runs the bundle's backstop.sh directly under bash with a chosen environment (HOME, a fixed PATH,
 * the state folder and the simulated machine's root), after writing the journal state.json and,
 * where a test needs one, session.json through Store. Tests then check what the script did to real
 * stopped processes, the simulated pmset, the journal and the log lines, and how it treats the
 * .recovery.lock file. Two helpers build bundle copies whose WyndlarkRecovery is a wrapper script
 * that first runs some shell text, making the tool noisy or counting its runs, and then execs the
 * real tool.
 */
#include "app/process/SignalProcessControl.h"
#include "app/state/Store.h"
#include "runtime/posix/UniqueFd.h"
#include "support/EventLoop.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark {
namespace {

// The built application bundle; its backstop.sh and WyndlarkRecovery are what most tests run.
QString bundle() {
    return QString::fromUtf8(build::kBuildBundle);
}

// Beyond every pid the kernel hands out: a journaled process by this number is gone.
constexpr qint32 kNoSuchPid = std::numeric_limits<qint32>::max();

// The bundle's recovery script run as the agent runs it, on a fresh machine and state folder.
class BackstopScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_machine.error(), "");
        m_paths = Paths::fromEnvironment(QProcessEnvironment());
        // Paths starts from an empty environment and is then pointed at the temporary home, the
        // same folder the script receives as WYNDLARK_HOME, with logs beneath it.
        m_paths.appSupport = m_home.path() + QStringLiteral("/state");
        m_paths.logs = m_paths.appSupport + QStringLiteral("/Logs");
    }

    void TearDown() override {
        if (m_child.state() != QProcess::NotRunning) {
            // kill() sends SIGKILL, which ends the child even if it is still stopped.
            m_child.kill();
            m_child.waitForFinished();
        }
    }

    // `bundlePath`: the bundle whose script runs, the built one unless a test made its own;
    // `callers`: what the caller's environment adds or replaces.
    int runScript(const QString& bundlePath = bundle(),
                  const QProcessEnvironment& callers = QProcessEnvironment()) {
        QProcess script;
        // The environment starts empty rather than from the test's own, so only the variables set
        // here, plus `callers`, reach the script.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("WYNDLARK_HOME"), m_paths.appSupport);
        environment.insert(QStringLiteral("WYNDLARK_PLATFORM_ROOT"), m_machine.root());
        // Inserted last, the caller's values replace any of the four set above.
        environment.insert(callers);
        script.setProcessEnvironment(environment);
        script.setProcessChannelMode(QProcess::ForwardedChannels);
        script.start(QStringLiteral("/bin/bash"),
                     {bundlePath + QStringLiteral("/Contents/Resources/backstop.sh")});
        // Tests compare the exit code; a run that is still going at 60 s also fails this
        // expectation.
        EXPECT_TRUE(script.waitForFinished(60000));
        return script.exitCode();
    }

    [[nodiscard]] Store store() const { return Store(m_paths); }
    void writeJournal(const RuntimeState& state) {
        ASSERT_TRUE(store().write(state, store().location(QStringLiteral("state.json"))));
    }
    // Both layers are unwrapped with value(), so a journal that is missing or cannot be loaded
    // throws instead of comparing.
    [[nodiscard]] RuntimeState journal() const { return store().loadState().value().value(); }
    void writeSession(const Session& session) {
        ASSERT_TRUE(store().write(session, store().location(QStringLiteral("session.json"))));
    }
    void writeSession(double endsInSeconds) {
        const auto now = wallNow();
        // The session starts now and ends `endsInSeconds` later: 600 leaves it live for ten
        // minutes, -1 makes it one that ended a second ago.
        writeSession(Session{now, now + runtime::Seconds(endsInSeconds), {}});
    }
    [[nodiscard]] static runtime::WallTime wallNow() {
        // Truncated to whole seconds to match runtime::Seconds, the unit of WallTime.
        return std::chrono::time_point_cast<runtime::Seconds>(std::chrono::system_clock::now());
    }
    [[nodiscard]] QStringList logLines() const {
        QFile file(m_paths.logs + QStringLiteral("/wyndlark.log"));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        // SkipEmptyParts drops the empty piece after the final newline, so the size is the number
        // of logged lines.
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    [[nodiscard]] QString lockPath() const {
        return m_paths.appSupport + QStringLiteral("/.recovery.lock");
    }

    // A journaled process that no longer runs, which the script clears as soon as it acts.
    static FrozenProcess goneProcess(qint32 pid = kNoSuchPid) {
        // With kNoSuchPid no running process can match, so the script finds the entry gone and
        // drops it from the journal.
        return FrozenProcess{pid, ProcessIdentity{1, 0, QStringLiteral("boot")}};
    }

    // A copy of the built bundle whose state tool is a script that runs `before` and then the
    // real tool.
    QString bundleWrappingTheStateTool(const QString& name, const QByteArray& before) {
        const QString copy = m_home.path() + u'/' + name + QStringLiteral(".app");
        const QString macos = copy + QStringLiteral("/Contents/MacOS");
        EXPECT_TRUE(QDir().mkpath(macos));
        EXPECT_TRUE(QDir().mkpath(copy + QStringLiteral("/Contents/Resources")));
        // The script is copied, not linked, so it runs from the copy and finds the copy's MacOS
        // folder.
        EXPECT_TRUE(QFile::copy(bundle() + QStringLiteral("/Contents/Resources/backstop.sh"),
                                copy + QStringLiteral("/Contents/Resources/backstop.sh")));
        EXPECT_TRUE(QFile::link(bundle() + QStringLiteral("/Contents/MacOS/Wyndlark"),
                                macos + QStringLiteral("/Wyndlark")));
        // The wrapper runs `before`, then execs the real WyndlarkRecovery with every argument, so
        // the answer the script reads comes from the real tool.
        testkit::writeFile(
            macos + QStringLiteral("/WyndlarkRecovery"),
            "#!/bin/bash\n" + before + "\nexec '" +
                (bundle() + QStringLiteral("/Contents/MacOS/WyndlarkRecovery")).toUtf8() +
                "' \"$@\"\n",
            0755);
        return copy;
    }

    // A child stopped with SIGSTOP, journaled with the identity that proves it.
    FrozenProcess stoppedChild() {
        // Sleeps for 30 s, longer than a test takes, so the process is still there to be resumed.
        m_child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        EXPECT_TRUE(m_child.waitForStarted());
        const auto pid = static_cast<qint32>(m_child.processId());
        EXPECT_EQ(::kill(pid, SIGSTOP), 0);
        // SIGSTOP takes effect asynchronously, so the test waits until the kernel reports the
        // child stopped.
        EXPECT_TRUE(testkit::pumpUntil([pid] { return testkit::isStopped(pid); }));
        // The identity read from the process table is what the script compares before it resumes a
        // journaled pid.
        return FrozenProcess{pid, SignalProcessControl::processTableState(pid).state()->identity};
    }

    testkit::SimulatedMachine m_machine;
    QTemporaryDir m_home;
    Paths m_paths;
    QProcess m_child;
};

TEST_F(BackstopScriptTest, ResumesAProvenStoppedProcessAndClearsOnlyThatEntry) {
    RuntimeState state;
    const FrozenProcess child = stoppedChild();
    // The second entry has no identity, so the script cannot prove it and must keep it.
    state.frozenProcesses = {child, FrozenProcess{4194304, std::nullopt}};
    state.dockerFrozen = true;
    state.savedDisplayBrightness = 0.75f;
    state.appNapOverrides = {AppNapOverride{QStringLiteral("com.example.agent"), true}};
    writeJournal(state);

    EXPECT_EQ(runScript(), 0);

    EXPECT_TRUE(testkit::pumpUntil([&] { return !testkit::isStopped(child.pid); }));
    RuntimeState expected = state;
    expected.frozenProcesses = {FrozenProcess{4194304, std::nullopt}};
    // Only the proven child's entry goes; every other field of the journal is left as it was.
    EXPECT_EQ(journal(), expected) << "Docker, App Nap and brightness stay for the application";
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(store().location(QStringLiteral("state.json"))).constData(),
                     &info),
              0);
    // The rewritten journal is readable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const QStringList lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(
        lines.front().endsWith(QStringLiteral(" [info] wyndlark: backstop: stopped process ") +
                               QString::number(child.pid) + QStringLiteral(" resumed")))
        << lines.front().toStdString();
}

// A session ending in 600 s makes the script do nothing at all: the child stays stopped, no lock
// file is created, nothing is logged.
TEST_F(BackstopScriptTest, ALiveSessionIsLeftAloneWithoutTakingTheLock) {
    RuntimeState state;
    const FrozenProcess child = stoppedChild();
    state.frozenProcesses = {child};
    writeJournal(state);
    writeSession(600);

    EXPECT_EQ(runScript(), 0);

    EXPECT_TRUE(testkit::isStopped(child.pid));
    EXPECT_EQ(journal(), state);
    EXPECT_FALSE(QFileInfo::exists(m_paths.appSupport + QStringLiteral("/.recovery.lock")));
    EXPECT_TRUE(logLines().isEmpty());
}

// A state tool that says something on its standard error (a sanitizer or toolkit warning) while
// it answers: the script must read only the answer, or a live session looks ended.
TEST_F(BackstopScriptTest, WarningsOnTheStateToolsStandardErrorDoNotChangeItsAnswers) {
    // The wrapper prints a warning on standard error before each answer of the real tool.
    const QString noisy = bundleWrappingTheStateTool(
        QStringLiteral("Noisy"), "echo 'warning: something on standard error' >&2");

    RuntimeState state;
    const FrozenProcess child = stoppedChild();
    state.frozenProcesses = {child};
    writeJournal(state);
    writeSession(600);

    // Were the warning read as part of the answer, the session would look ended and the child
    // would be resumed.
    EXPECT_EQ(runScript(noisy), 0);

    EXPECT_TRUE(testkit::isStopped(child.pid));
    EXPECT_EQ(journal(), state);
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(BackstopScriptTest, AnEndedSessionNoLongerProtectsTheJournal) {
    RuntimeState state;
    const FrozenProcess child = stoppedChild();
    state.frozenProcesses = {child};
    writeJournal(state);
    // A session that ended a second ago no longer shields the journal, so the child is resumed and
    // the journal cleared.
    writeSession(-1);

    EXPECT_EQ(runScript(), 0);

    EXPECT_TRUE(testkit::pumpUntil([&] { return !testkit::isStopped(child.pid); }));
    EXPECT_EQ(journal(), RuntimeState::clean());
}

// No start or extension writes an end that far ahead: such a file must not keep the agent away
// for good.
TEST_F(BackstopScriptTest, ASessionEndingInTheYear9999DoesNotProtectTheJournal) {
    RuntimeState state;
    state.frozenProcesses = {goneProcess()};
    writeJournal(state);
    // The session's end lies far beyond anything a start or extension writes; the script treats it
    // as not protecting, and clears the gone process.
    writeSession(Session{wallNow(), runtime::wallTime(253402300799.0), {}});

    EXPECT_EQ(runScript(), 0);

    EXPECT_EQ(journal(), RuntimeState::clean());
}

TEST_F(BackstopScriptTest, AJournalItCannotReadIsLeftUntouchedAndSaidSo) {
    const QString path = store().location(QStringLiteral("state.json"));
    ASSERT_TRUE(QDir().mkpath(m_paths.appSupport));
    // A string where the journal holds a boolean makes the file undecodable.
    const QByteArray broken = "{\"sleepDisabledByUs\": \"yes\"}";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(broken);
    }

    // Exit 1 reports the failure; the file must still be byte for byte what was written, and
    // exactly one error line explains why.
    EXPECT_EQ(runScript(), 1);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), broken);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains(QStringLiteral(" [error] wyndlark: backstop: ") + path +
                                       QStringLiteral(" could not be decoded (")))
        << lines.front().toStdString();
    EXPECT_TRUE(
        lines.front().endsWith(QStringLiteral("; it was left in place; nothing was put back")));
}

TEST_F(BackstopScriptTest, WaitsForTheNextMinuteWhileAnotherProcessHoldsTheLock) {
    RuntimeState state;
    const FrozenProcess child = stoppedChild();
    state.frozenProcesses = {child};
    writeJournal(state);
    const QByteArray lockPath =
        QFile::encodeName(m_paths.appSupport + QStringLiteral("/.recovery.lock"));
    // O_CLOEXEC keeps the descriptor out of the script's process, so the script meets the lock as
    // held by another holder.
    UniqueFd lock(::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(lock.isValid());
    // LOCK_NB makes the test fail at once rather than wait if the lock were already taken.
    ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);

    // A held lock is not an error: exit 0, the journal and the child untouched, one line saying it
    // will try again.
    EXPECT_EQ(runScript(), 0);
    // The lock is released only after the script has ended.
    lock.reset();

    EXPECT_TRUE(testkit::isStopped(child.pid));
    EXPECT_EQ(journal(), state);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral(
        " [info] wyndlark: backstop: the recovery lock is held by another process; trying again "
        "in a minute")));
}

// Tools of the caller's PATH, BASH_ENV and exported functions are the caller's: none of them
// may stand in for what the script runs, least of all for the lock.
TEST_F(BackstopScriptTest, TheCallersEnvironmentReachesNothingTheScriptRuns) {
    const QString tools = m_home.path() + QStringLiteral("/tools");
    const QString used = m_home.path() + QStringLiteral("/used");
    ASSERT_TRUE(QDir().mkpath(tools));
    // Each fake tool appends its name to `used`, so that file exists only if the script ran one of
    // them.
    for (const char* tool : {"dirname", "mktemp", "rm", "flock", "timeout", "env"}) {
        testkit::writeFile(tools + u'/' + QLatin1String(tool),
                           QByteArray("#!/bin/sh\necho ") + tool + " >> '" + used.toUtf8() + "'\n",
                           0755);
    }
    const QString bashEnv = m_home.path() + QStringLiteral("/bash_env");
    // Sourced by bash if BASH_ENV were honoured, this would replace flock with a function that
    // always succeeds.
    testkit::writeFile(bashEnv, "flock() { return 0; }\n");
    RuntimeState state;
    state.frozenProcesses = {goneProcess()};
    writeJournal(state);
    // With the real lock held, a replaced flock would be the only way for the script to act and
    // clear the journal.
    UniqueFd lock(
        ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(lock.isValid());
    ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);

    const std::vector<std::pair<QString, QString>> callers = {
        {QStringLiteral("PATH"), tools + QStringLiteral(":/usr/bin:/bin")},
        {QStringLiteral("BASH_ENV"), bashEnv},
        {QStringLiteral("BASH_FUNC_flock%%"), QStringLiteral("() { return 0; }")},
    };
    // Each variable is tried alone, and each run must log the lock as held exactly once more.
    for (const auto& [name, value] : callers) {
        SCOPED_TRACE(name.toStdString());
        QProcessEnvironment environment;
        environment.insert(name, value);
        const qsizetype before = logLines().size();

        EXPECT_EQ(runScript(bundle(), environment), 0);

        // An unchanged journal shows the script did not get past the lock.
        EXPECT_EQ(journal(), state);
        EXPECT_FALSE(QFileInfo::exists(used)) << testkit::contentsOf(used).toStdString();
        const QStringList lines = logLines();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_TRUE(lines.back().endsWith(
            QStringLiteral("backstop: the recovery lock is held by another process; trying "
                           "again in a minute")))
            << lines.back().toStdString();
    }
}

// A journal of many stopped processes is put back in one pass: the state tool runs as often for
// them as for one, so a large freeze is restored well within the agent's minute.
TEST_F(BackstopScriptTest, ManyStoppedProcessesTakeNoMoreStateToolRunsThanOne) {
    const QString runs = m_home.path() + QStringLiteral("/runs");
    // Each run of the wrapped tool appends its first argument to `runs`, recording which
    // subcommands ran.
    const QString counting = bundleWrappingTheStateTool(QStringLiteral("Counting"),
                                                        "echo \"$1\" >> '" + runs.toUtf8() + "'");
    const auto toolRunsFor = [&](int processes) {
        RuntimeState state;
        for (int i = 0; i < processes; ++i) {
            // Distinct pids counting down from kNoSuchPid, so none names a running process.
            state.frozenProcesses.push_back(goneProcess(kNoSuchPid - i));
        }
        writeJournal(state);
        QFile::remove(runs);

        EXPECT_EQ(runScript(counting), 0);

        EXPECT_EQ(journal(), RuntimeState::clean());
        return QString::fromUtf8(testkit::contentsOf(runs)).split(u'\n', Qt::SkipEmptyParts);
    };
    const QStringList forOne = toolRunsFor(1);
    // Two hundred entries give the same list of subcommand runs as one entry.
    EXPECT_EQ(toolRunsFor(200), forOne);
    // One line per cleared entry across both runs: 1 from the first, 200 from the second.
    EXPECT_EQ(logLines().size(), 201);
}

// The script takes the lock exactly as the application does: anything but our own file at the
// lock's path is moved aside with one log line and the run goes on under a fresh lock. A link is
// never followed, so its target is neither created nor opened nor changed, and a FIFO does not
// hold the run.
TEST_F(BackstopScriptTest, WhatIsNotOurOwnLockFileIsMovedAsideAndTheRunGoesOn) {
    const QByteArray path = QFile::encodeName(lockPath());
    const QString outside = m_home.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    testkit::writeFile(outside + QStringLiteral("/theirs"), "theirs", 0644);
    // `name` labels the trace, `put` creates the object at the lock path, `what` is how the log
    // line names it.
    struct Shape {
        QString name;
        std::function<int()> put;
        QString what;
    };
    const std::vector<Shape> shapes = {
        {QStringLiteral("a dangling link"),
         [&] {
             // A dangling link toward outside/made: if the script followed it, that file would
             // appear.
             return ::symlink(QFile::encodeName(outside + QStringLiteral("/made")).constData(),
                              path.constData());
         },
         QStringLiteral("a symbolic link")},
        {QStringLiteral("a link to a file of the user"),
         [&] {
             return ::symlink(QFile::encodeName(outside + QStringLiteral("/theirs")).constData(),
                              path.constData());
         },
         QStringLiteral("a symbolic link")},
        {QStringLiteral("a FIFO"), [&] { return ::mkfifo(path.constData(), 0600); },
         QStringLiteral("a FIFO")},
        {QStringLiteral("a directory"), [&] { return ::mkdir(path.constData(), 0700); },
         QStringLiteral("a directory")},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name.toStdString());
        RuntimeState state;
        state.frozenProcesses = {goneProcess()};
        writeJournal(state);
        (void)::unlink(path.constData());
        ASSERT_EQ(shape.put(), 0);
        // Entries already moved aside by earlier shapes, so the one added by this run can be
        // found.
        const QStringList before = QDir(m_paths.appSupport)
                                       .entryList({QStringLiteral(".recovery.lock.unreadable-*")},
                                                  QDir::AllEntries | QDir::System | QDir::Hidden);
        const qsizetype lines = logLines().size();

        EXPECT_EQ(runScript(), 0);

        // outside must still hold only `theirs`, with its mode and contents unchanged: no link was
        // followed to create, open or write.
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList{QStringLiteral("theirs")});
        EXPECT_EQ(testkit::modeOf(outside + QStringLiteral("/theirs")), 0644u);
        EXPECT_EQ(testkit::contentsOf(outside + QStringLiteral("/theirs")), "theirs");
        EXPECT_EQ(journal(), RuntimeState::clean());
        QStringList moved = QDir(m_paths.appSupport)
                                .entryList({QStringLiteral(".recovery.lock.unreadable-*")},
                                           QDir::AllEntries | QDir::System | QDir::Hidden);
        for (const QString& old : before) {
            moved.removeOne(old);
        }
        // Exactly one new entry was moved aside, and the run still cleared the journal.
        ASSERT_EQ(moved.size(), 1) << moved.join(u' ').toStdString();
        const QString aside = m_paths.appSupport + u'/' + moved.front();
        const QStringList logged = logLines().mid(lines);
        ASSERT_FALSE(logged.isEmpty());
        EXPECT_TRUE(logged.front().endsWith(QStringLiteral(" [error] wyndlark: recovery lock: ") +
                                            lockPath() + QStringLiteral(" is ") + shape.what +
                                            QStringLiteral(", not a lock; moved to ") + aside))
            << logged.join(u'\n').toStdString();
        // Only one logged line concerns the lock, the one naming what was moved aside.
        EXPECT_EQ(logged.filter(QStringLiteral("recovery lock")).size(), 1)
            << logged.join(u'\n').toStdString();
        struct stat lock {};
        // lstat inspects the path itself, so a link left there would be reported as one; the fresh
        // lock must be a regular file with mode 0600.
        ASSERT_EQ(::lstat(path.constData(), &lock), 0);
        EXPECT_TRUE(S_ISREG(lock.st_mode));
        EXPECT_EQ(lock.st_mode & 0777, 0600u);
    }
}

// The lock goes with the script: once a run has ended, however long it held the lock, the next
// holder takes it at once.
TEST_F(BackstopScriptTest, TheLockIsFreeOnceTheRunHasEnded) {
    RuntimeState state;
    state.frozenProcesses = {goneProcess()};
    writeJournal(state);

    EXPECT_EQ(runScript(), 0);

    EXPECT_EQ(journal(), RuntimeState::clean());
    const UniqueFd lock(
        ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    ASSERT_TRUE(lock.isValid());
    // A non-blocking flock succeeds only if no process still holds the lock after the run.
    EXPECT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
}

TEST_F(BackstopScriptTest, WithoutTheDaemonASudoersRulePutsSleepAndLowPowerBack) {
    // The rule names the current user by numeric uid and allows exactly the two pmset commands the
    // script needs, without a password.
    testkit::writeFile(m_machine.path(QStringLiteral("/etc/sudoers.d/wyndlark")),
                       QStringLiteral("#%1 ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 0, "
                                      "/usr/bin/pmset -b lowpowermode 0\n")
                           .arg(::getuid())
                           .toUtf8(),
                       0440);
    (void)m_machine.pmset(
        {QStringLiteral("-a"), QStringLiteral("disablesleep"), QStringLiteral("1")});
    (void)m_machine.pmset(
        {QStringLiteral("-b"), QStringLiteral("lowpowermode"), QStringLiteral("1")});
    RuntimeState state;
    state.sleepDisabledByUs = true;
    state.lowPowerSetByUs = true;
    writeJournal(state);

    EXPECT_EQ(runScript(), 0);

    EXPECT_EQ(m_machine.sleepDisabled(), false);
    EXPECT_FALSE(m_machine.pmset({QStringLiteral("-g"), QStringLiteral("custom")})
                     .contains(QStringLiteral(" lowpowermode         1")));
    EXPECT_EQ(journal(), RuntimeState::clean());
    const QStringList lines = logLines();
    // One line per restored setting, sleep first and Low Power Mode second.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(
        lines.at(0).endsWith(QStringLiteral("backstop: sleep put back with sudo -n pmset")));
    EXPECT_TRUE(lines.at(1).endsWith(
        QStringLiteral("backstop: Low Power Mode put back with sudo -n pmset")));
}

// With neither a reachable helper nor a sudoers rule, sleep stays disabled and the journal keeps
// the flag.
TEST_F(BackstopScriptTest, SleepThatNothingCanPutBackStaysJournaledAndIsSaidSo) {
    (void)m_machine.pmset(
        {QStringLiteral("-a"), QStringLiteral("disablesleep"), QStringLiteral("1")});
    RuntimeState state;
    state.sleepDisabledByUs = true;
    writeJournal(state);

    EXPECT_EQ(runScript(), 0);

    EXPECT_EQ(m_machine.sleepDisabled(), true);
    EXPECT_EQ(journal(), state);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    // The one error line carries both failed routes, the helper's and sudo's, in that order.
    EXPECT_TRUE(lines.front().contains(QStringLiteral(
        " [error] wyndlark: backstop: sleep could not be put back (helper: unreachable the "
        "privileged helper is not reachable: ")))
        << lines.front().toStdString();
    EXPECT_TRUE(lines.front().endsWith(
        QStringLiteral("; sudo -n pmset: sudo: a password is required); it stays in the journal")))
        << lines.front().toStdString();
}

// With no journal nothing is owed: the script creates neither the state folder nor a log.
TEST_F(BackstopScriptTest, NothingOwedLeavesNoTrace) {
    EXPECT_EQ(runScript(), 0);
    EXPECT_FALSE(QFileInfo::exists(m_paths.appSupport));
}

} // namespace
} // namespace wyndlark
