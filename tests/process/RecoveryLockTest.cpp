/*
 * Tests for RecoveryLock, a file lock that a process can hold, release, and pass to a child
 * through a copied descriptor. A fixture runs each acquisition either straight to its end or as a
 * coroutine timed on a manual clock, so that polling, time-outs and cancellation are driven step
 * by step. The tests check the 0600 mode of the lock file, contention from this process and from
 * another one, the last attempt after the final wait, and the wording of each error. They also
 * check that anything other than a regular file at the lock's path is moved aside without being
 * followed, and where the standard lock lives.
 */
#include "app/process/RecoveryLock.h"
#include "app/state/Paths.h"
#include "runtime/posix/UniqueFd.h"
#include "support/EventLoop.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include "runtime/ManualClock.h"
#include "runtime/Spawn.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace wyndlark {
namespace {

using testkit::finish;

using testkit::modeOf;
using testkit::pumpUntil;

using Acquired = std::expected<RecoveryLock::Held, RecoveryLockError>;
using runtime::Seconds;

// A lock in a fresh temporary folder, plus a manual clock and a stored coroutine for acquisitions
// that wait on that clock.
class RecoveryLockTest : public ::testing::Test {
protected:
    // Runs an acquisition to its end through the overload that takes no clock and no token.
    Acquired acquireNow(Seconds timeout, Seconds poll = Seconds(0.05)) {
        return finish(m_lock.acquire(timeout, poll));
    }

    // Starts an acquisition on the manual clock; its result lands in `result`.
    runtime::Completion<Acquired> startAcquire(Seconds timeout,
                                               runtime::CancellationToken cancel = {}) {
        // The lambda keeps a copy of this Completion; the test reads the result through the
        // returned one, so both copies must share one state.
        runtime::Completion<Acquired> done;
        auto body = [this, timeout, cancel, done]() -> QCoro::Task<void> {
            auto acquiring = m_lock.acquire(timeout, Seconds(0.05), m_clock, cancel);
            done.set(co_await std::move(acquiring));
        };
        // The lambda is kept in a member because a coroutine lambda's captures live in the lambda
        // object, not in the coroutine frame, and must outlive the task.
        m_running = body;
        m_task.emplace(m_running());
        return done;
    }

    // Declared before m_lock, whose path is built from it, because members are initialised in
    // declaration order.
    QTemporaryDir m_dir;
    RecoveryLock m_lock{m_dir.filePath(".recovery.lock")};
    runtime::ManualClock m_clock;
    std::function<QCoro::Task<void>()> m_running;
    std::optional<QCoro::Task<void>> m_task;
};

TEST_F(RecoveryLockTest, HoldsTheLockUntilReleasedAndCreatesTheFileOwnerOnly) {
    auto first = acquireNow(Seconds(0));
    ASSERT_TRUE(first.has_value()) << first.error().description().toStdString();
    EXPECT_EQ(modeOf(m_lock.path), 0600u);

    // A second acquisition in the same process contends like another process would; a time-out
    // of 0 still makes its one attempt.
    auto second = acquireNow(Seconds(0));
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), RecoveryLockError::busy(m_lock.path, Seconds(0)));

    first->handle().release();
    // A second release of the same handle changes nothing.
    first->handle().release();
    EXPECT_TRUE(first->handle().isReleased());
    {
        auto third = acquireNow(Seconds(0));
        ASSERT_TRUE(third.has_value());
        // The copy shares the lock with `third`; both are dropped at the closing brace.
        auto copy = *third;
    }
    // Dropping the last copy releases as well.
    EXPECT_TRUE(acquireNow(Seconds(0)).has_value());
}

// A file that already exists with mode 0644 is narrowed to 0600 when it is locked, not refused.
TEST_F(RecoveryLockTest, NarrowsAWiderLockFile) {
    QFile file(m_lock.path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(m_lock.path).constData(), 0644), 0);

    auto held = acquireNow(Seconds(0));
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(modeOf(m_lock.path), 0600u);
}

TEST_F(RecoveryLockTest, RefusesWithBusyWhileAnotherProcessHoldsIt) {
    // The lock is held by the one process we start, so killing it frees the lock at once.
    QProcess holder;
    // The shell opens the lock as descriptor 9, takes flock on it, and stays the holder after exec
    // replaces it with sleep.
    holder.start("/bin/sh",
                 {"-c", "exec 9>\"$0\"; flock 9; echo locked; exec sleep 30", m_lock.path});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_EQ(holder.readAll(), "locked\n");

    auto refused = startAcquire(Seconds(0.3));
    // 0.35 s covers the polls up to the 0.3 s deadline and the last attempt after the final wait,
    // so the result is already there.
    m_clock.advance(Seconds(0.35));
    ASSERT_TRUE(refused.isSet());
    ASSERT_FALSE(refused.value()->has_value());
    // The description gives the time-out in whole seconds, so 0.3 s reads as 0 s.
    EXPECT_EQ(refused.value()->error().description(),
              "recovery lock " + m_lock.path +
                  " still held by another process after 0 s (backstop running?)");

    // Killing the only process that holds descriptor 9 closes it, and the kernel drops the lock
    // with it.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(5000));
    EXPECT_TRUE(acquireNow(Seconds(0)).has_value());
}

TEST_F(RecoveryLockTest, PollsUntilTheTimeOutAndMakesALastAttemptAfterTheFinalWait) {
    auto other = acquireNow(Seconds(0));
    ASSERT_TRUE(other.has_value());

    auto waiting = startAcquire(Seconds(10));
    // At 9.9 s the 10 s deadline is not reached, so the poll goes on.
    m_clock.advance(Seconds(9.9));
    EXPECT_FALSE(waiting.isSet()) << "still polling before the deadline";
    m_clock.advance(Seconds(0.2));
    ASSERT_TRUE(waiting.isSet());
    ASSERT_FALSE(waiting.value()->has_value());
    EXPECT_EQ(waiting.value()->error(), RecoveryLockError::busy(m_lock.path, Seconds(10)));
    EXPECT_EQ(waiting.value()->error().description(),
              "recovery lock " + m_lock.path +
                  " still held by another process after 10 s (backstop running?)");

    // Polls at 0, 0.05 and 0.10 fail; the wait after 0.10 ends past the 0.12 s deadline, and the
    // attempt after it still counts.
    auto late = startAcquire(Seconds(0.12));
    m_clock.advance(Seconds(0.11));
    EXPECT_FALSE(late.isSet());
    // Freed at 0.11 s, after the poll at 0.10 s failed, so only the attempt after the wait ending
    // at 0.15 s can see it free.
    other->handle().release();
    m_clock.advance(Seconds(0.05));
    ASSERT_TRUE(late.isSet());
    EXPECT_TRUE(late.value()->has_value());
}

TEST_F(RecoveryLockTest, CancellingTheWaitEndsTheAcquisition) {
    auto other = acquireNow(Seconds(0));
    ASSERT_TRUE(other.has_value());
    runtime::CancellationToken cancel;
    auto waiting = startAcquire(Seconds(10), cancel);
    m_clock.advance(Seconds(1));
    // The clock is not advanced after this, so the result must arrive without another poll's wait
    // ending.
    cancel.cancel();
    ASSERT_TRUE(pumpUntil([&] { return waiting.isSet(); }));
    EXPECT_EQ(waiting.value()->error(), RecoveryLockError::cancelled(m_lock.path));
}

TEST_F(RecoveryLockTest, ReportsAnOpenFailureAtOnce) {
    RecoveryLock missing{m_dir.filePath("no/such/dir/.recovery.lock")};
    // The time-out of 10 s is never waited out: finish returns on the first failed open.
    auto result = finish(missing.acquire(Seconds(10), Seconds(0.05)));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), RecoveryLockError::open(missing.path, ENOENT));
    EXPECT_EQ(result.error().description(),
              "could not open recovery lock " + missing.path + ": No such file or directory");
    // A lock error names the path and the strerror text of its errno.
    EXPECT_EQ(RecoveryLockError::lock("/x", EBADF).description(),
              "could not lock /x: Bad file descriptor");
}

// Uses lstat, so a symbolic link reports its own type rather than its target's; only the file-type
// bits are kept.
mode_t typeOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & S_IFMT;
}

// Puts a socket at `path`; the descriptor keeps it bound.
int bindSocket(const QByteArray& path, UniqueFd& socket) {
    // Any earlier socket held by the same UniqueFd is replaced, and the new one stays bound for as
    // long as the descriptor is open.
    socket = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    // Returns bind's result, so 0 means the socket now exists at `path`, as the caller expects.
    return ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

// Anything but our own regular file at the lock's path is moved aside with one log line and a
// fresh lock is taken in its place: a link is never followed, so its target is neither created
// nor opened nor changed, and a FIFO does not hold the acquisition.
TEST(RecoveryLock, WhatIsNotOurOwnLockFileIsMovedAsideAndAFreshLockTaken) {
    UniqueFd socket;
    // `what` is the word the log line uses for the thing found, and `kind` is the type it must
    // still have after being moved.
    struct Shape {
        const char* name;
        // Puts the thing at `lock`; `outside` is a folder beside the lock's.
        std::function<int(const QByteArray& lock, const QString& outside)> put;
        QString what;
        mode_t kind;
    };
    const std::vector<Shape> shapes = {
        {"a dangling link",
         [](const QByteArray& lock, const QString& outside) {
             return ::symlink(QFile::encodeName(outside + "/made").constData(), lock.constData());
         },
         "a symbolic link", S_IFLNK},
        {"a link to a file of the user",
         [](const QByteArray& lock, const QString& outside) {
             return ::symlink(QFile::encodeName(outside + "/theirs").constData(), lock.constData());
         },
         "a symbolic link", S_IFLNK},
        {"a FIFO",
         [](const QByteArray& lock, const QString&) { return ::mkfifo(lock.constData(), 0600); },
         "a FIFO", S_IFIFO},
        {"a directory",
         [](const QByteArray& lock, const QString&) { return ::mkdir(lock.constData(), 0700); },
         "a directory", S_IFDIR},
        {"a socket",
         [&](const QByteArray& lock, const QString&) { return bindSocket(lock, socket); },
         "a socket", S_IFSOCK},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // A fresh root per shape, so nothing left by one case affects the next.
        QTemporaryDir root;
        const QString outside = root.filePath("outside");
        ASSERT_TRUE(QDir().mkpath(outside));
        ASSERT_TRUE(QDir().mkpath(root.filePath("state")));
        testkit::writeFile(outside + "/theirs", "theirs", 0644);
        const RecoveryLock lock{root.filePath("state/.recovery.lock")};
        ASSERT_EQ(shape.put(QFile::encodeName(lock.path), outside), 0);
        // Installed just before acquiring, so the only error it sees is the one about moving the
        // thing aside.
        testkit::LogCapture log;

        auto held = finish(lock.acquire(Seconds(10), Seconds(0.05)));

        // The dangling link's target `made` must not appear, and `theirs` keeps its mode and
        // contents.
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList{"theirs"});
        EXPECT_EQ(modeOf(outside + "/theirs"), 0644u);
        EXPECT_EQ(testkit::contentsOf(outside + "/theirs"), "theirs");
        ASSERT_TRUE(held.has_value()) << held.error().description().toStdString();
        EXPECT_EQ(typeOf(lock.path), S_IFREG);
        EXPECT_EQ(modeOf(lock.path), 0600u);
        // A second acquisition being busy proves that the fresh file really holds the lock.
        auto second = finish(lock.acquire(Seconds(0), Seconds(0.05)));
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error(), RecoveryLockError::busy(lock.path, Seconds(0)));
        // Hidden is needed for the leading dot, and System for FIFOs and sockets.
        const QStringList moved = QDir(root.filePath("state"))
                                      .entryList({".recovery.lock.unreadable-*"},
                                                 QDir::AllEntries | QDir::System | QDir::Hidden);
        ASSERT_EQ(moved.size(), 1) << moved.join(' ').toStdString();
        const QString aside = root.filePath("state/" + moved.front());
        EXPECT_EQ(log.errors(), QStringList{"recovery lock: " + lock.path + " is " + shape.what +
                                            ", not a lock; moved to " + aside});
        // What was moved aside is the thing itself: a link stays a link, not a copy of its target.
        EXPECT_EQ(typeOf(aside), shape.kind);
    }
}

// What cannot be moved aside is named at once, instead of waiting out the time-out or taking a
// lock on it, and is left as it was.
TEST(RecoveryLock, WhatCannotBeMovedAsideIsNamedAtOnce) {
    QTemporaryDir root;
    // 4,060 characters: the lock's name fits, the name it would be moved to does not.
    QString folder = root.path();
    // Each component is at most 200 characters, inside the 255-byte name limit; the last one is
    // cut so the total is exactly 4060, and the lock's path is 4075 characters, under the
    // 4096-byte PATH_MAX of Linux.
    while (folder.size() < 4060) {
        folder += "/" + QString(std::min<qsizetype>(200, 4060 - folder.size() - 1), u'd');
    }
    ASSERT_TRUE(QDir().mkpath(folder));
    const RecoveryLock lock{folder + "/.recovery.lock"};
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock.path).constData(), 0600), 0);

    // Returns without the clock moving, although the time-out is 10 s.
    auto refused = finish(lock.acquire(Seconds(10), Seconds(0.05)));

    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().description().startsWith(
        "recovery lock " + lock.path + " is a FIFO and could not be moved aside: "))
        << refused.error().description().toStdString();
    // The FIFO stays at the lock's path, not replaced by a lock file.
    EXPECT_EQ(typeOf(lock.path), S_IFIFO);
}

TEST_F(RecoveryLockTest, CopiesForAChildAreCloseOnExecAndStopOnceReleased) {
    auto held = acquireNow(Seconds(0));
    ASSERT_TRUE(held.has_value());
    // The copy is close-on-exec, so it reaches only a child that deliberately keeps it, for
    // example as its standard input.
    UniqueFd copy = held->handle().copyForChild();
    ASSERT_TRUE(copy.isValid());
    EXPECT_TRUE(::fcntl(copy.get(), F_GETFD) & FD_CLOEXEC);

    // The copy shares the lock: releasing the handle alone does not free it.
    held->handle().release();
    // The copy refers to the same open file description, so the lock stays held after the handle
    // is released.
    EXPECT_FALSE(acquireNow(Seconds(0)).has_value());
    // Once released, a handle gives out no further copies.
    EXPECT_FALSE(held->handle().copyForChild().isValid());
    copy.reset();
    EXPECT_TRUE(acquireNow(Seconds(0)).has_value());
}

TEST(RecoveryLock, TheApplicationsLockLiesInItsSupportFolder) {
    Paths paths;
    paths.appSupport = QStringLiteral("/home/a/Library/Application Support/Wyndlark");
    // The standard lock is `.recovery.lock` directly inside the application support folder.
    EXPECT_EQ(RecoveryLock::standard(paths).path,
              "/home/a/Library/Application Support/Wyndlark/.recovery.lock");
}

} // namespace
} // namespace wyndlark
