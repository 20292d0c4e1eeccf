#include "app/process/RecoveryLock.h"
#include "app/state/Paths.h"
#include "support/EventLoop.h"
#include "support/Files.h"
#include "support/QtPrinters.h"

#include "runtime/ManualClock.h"
#include "runtime/Spawn.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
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

class RecoveryLockTest : public ::testing::Test {
protected:
    Acquired acquireNow(Seconds timeout, Seconds poll = Seconds(0.05)) {
        return finish(m_lock.acquire(timeout, poll));
    }

    // Starts an acquisition on the manual clock; its result lands in `result`.
    runtime::Completion<Acquired> startAcquire(Seconds timeout,
                                               runtime::CancellationToken cancel = {}) {
        runtime::Completion<Acquired> done;
        auto body = [this, timeout, cancel, done]() -> QCoro::Task<void> {
            auto acquiring = m_lock.acquire(timeout, Seconds(0.05), m_clock, cancel);
            done.set(co_await std::move(acquiring));
        };
        m_running = body;
        m_task.emplace(m_running());
        return done;
    }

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
    first->handle().release();
    EXPECT_TRUE(first->handle().isReleased());
    {
        auto third = acquireNow(Seconds(0));
        ASSERT_TRUE(third.has_value());
        auto copy = *third;
    }
    // Dropping the last copy releases as well.
    EXPECT_TRUE(acquireNow(Seconds(0)).has_value());
}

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
    holder.start("/bin/sh",
                 {"-c", "exec 9>\"$0\"; flock 9; echo locked; exec sleep 30", m_lock.path});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_EQ(holder.readAll(), "locked\n");

    auto refused = startAcquire(Seconds(0.3));
    m_clock.advance(Seconds(0.35));
    ASSERT_TRUE(refused.isSet());
    ASSERT_FALSE(refused.value()->has_value());
    EXPECT_EQ(refused.value()->error().description(),
              "recovery lock " + m_lock.path +
                  " still held by another process after 0 s (backstop running?)");

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(5000));
    EXPECT_TRUE(acquireNow(Seconds(0)).has_value());
}

TEST_F(RecoveryLockTest, PollsUntilTheTimeOutAndMakesALastAttemptAfterTheFinalWait) {
    auto other = acquireNow(Seconds(0));
    ASSERT_TRUE(other.has_value());

    auto waiting = startAcquire(Seconds(10));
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
    cancel.cancel();
    ASSERT_TRUE(pumpUntil([&] { return waiting.isSet(); }));
    EXPECT_EQ(waiting.value()->error(), RecoveryLockError::cancelled(m_lock.path));
}

TEST_F(RecoveryLockTest, ReportsAnOpenFailureAtOnce) {
    RecoveryLock missing{m_dir.filePath("no/such/dir/.recovery.lock")};
    auto result = finish(missing.acquire(Seconds(10), Seconds(0.05)));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), RecoveryLockError::open(missing.path, ENOENT));
    EXPECT_EQ(result.error().description(),
              "could not open recovery lock " + missing.path + ": No such file or directory");
    EXPECT_EQ(RecoveryLockError::lock("/x", EBADF).description(),
              "could not lock /x: Bad file descriptor");
}

// None of these can ever be the lock, so the acquisition names what stands there at once instead
// of waiting out its time-out or taking a lock on it.
TEST_F(RecoveryLockTest, SomethingOtherThanAFileAtThePathIsNamedAtOnce) {
    const QByteArray path = QFile::encodeName(m_lock.path);
    UniqueFd socket;
    const auto bindSocket = [&] {
        socket = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        return ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    };
    const std::vector<std::pair<QString, std::function<int()>>> obstacles = {
        {"a directory", [&] { return ::mkdir(path.constData(), 0700); }},
        {"a FIFO", [&] { return ::mkfifo(path.constData(), 0600); }},
        {"a socket", bindSocket},
    };
    for (const auto& [what, make] : obstacles) {
        SCOPED_TRACE(what.toStdString());
        (void)::rmdir(path.constData());
        (void)::unlink(path.constData());
        ASSERT_EQ(make(), 0);

        auto refused = startAcquire(Seconds(10));

        ASSERT_TRUE(refused.isSet());
        ASSERT_FALSE(refused.value()->has_value());
        EXPECT_EQ(refused.value()->error().description(),
                  "recovery lock " + m_lock.path + " is " + what + ", not a file");
    }
}

TEST_F(RecoveryLockTest, CopiesForAChildAreCloseOnExecAndStopOnceReleased) {
    auto held = acquireNow(Seconds(0));
    ASSERT_TRUE(held.has_value());
    UniqueFd copy = held->handle().copyForChild();
    ASSERT_TRUE(copy.isValid());
    EXPECT_TRUE(::fcntl(copy.get(), F_GETFD) & FD_CLOEXEC);

    // The copy shares the lock: releasing the handle alone does not free it.
    held->handle().release();
    EXPECT_FALSE(acquireNow(Seconds(0)).has_value());
    EXPECT_FALSE(held->handle().copyForChild().isValid());
    copy.reset();
    EXPECT_TRUE(acquireNow(Seconds(0)).has_value());
}

TEST(RecoveryLock, TheApplicationsLockLiesInItsSupportFolder) {
    Paths paths;
    paths.appSupport = QStringLiteral("/home/a/Library/Application Support/Wyndlark");
    EXPECT_EQ(RecoveryLock::standard(paths).path,
              "/home/a/Library/Application Support/Wyndlark/.recovery.lock");
}

} // namespace
} // namespace wyndlark
