/*
 * Tests OwnerOnly, which creates owner-only folders, narrows file modes and appends lines to a
 * size-capped log, and OwnerOnlyError, whose description() turns a path and an errno into text.
 * appendToLog makes the log's folder 0700 and the file 0600. It moves the file to a .1 name only
 * once it is already past the cap, and it returns any problem it met. Some problems, such as a
 * failed rotation or a symlinked log, are returned after the line was written. Threads and forked
 * processes check that two writers finding the file past the cap rotate it once. reportOnce is
 * checked to log only the first problem for each path.
 */
#include "app/state/OwnerOnly.h"
#include "platform/UnifiedLog.h"
#include "runtime/posix/UniqueFd.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <barrier>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace wyndlark {
namespace {

using testkit::contentsOf;
using testkit::modeOf;
using testkit::writeFile;

// A small cap in bytes, so the rotation tests need only a 64- or 65-byte file.
constexpr std::uint64_t kCap = 64;

// Counts the entries of /proc/self/fd, one for each open descriptor of this process; any
// descriptor the iteration itself holds counts the same in both calls, so only a difference
// between two calls matters.
int openDescriptorCount() {
    return static_cast<int>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

class OwnerOnlyTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

// Each kind puts its own words before the path and ends with the system's text for the errno;
// rotate also names the .1 path it derives from the log path.
TEST(OwnerOnlyErrorTest, DescriptionsNameThePathAndTheSystemText) {
    const QString p = QStringLiteral("/x/wyndlark.log");
    EXPECT_EQ(OwnerOnlyError::open(p, ENOENT).description(),
              "could not open /x/wyndlark.log: No such file or directory");
    EXPECT_EQ(OwnerOnlyError::write(p, ENOSPC).description(),
              "could not write /x/wyndlark.log: No space left on device");
    EXPECT_EQ(OwnerOnlyError::chmod(p, EPERM).description(),
              "could not make /x/wyndlark.log owner-only: Operation not permitted");
    EXPECT_EQ(OwnerOnlyError::rotate(p, EACCES).description(),
              "could not rotate /x/wyndlark.log to /x/wyndlark.log.1: Permission denied");
    EXPECT_EQ(OwnerOnlyError::symlinkNotRotated(p).description(),
              "not rotating /x/wyndlark.log: it is a symlink, so its target can grow past the cap");
    EXPECT_EQ(OwnerOnlyError::createDirectory(QStringLiteral("/x"), ENOTDIR).description(),
              "could not create directory /x: Not a directory");
}

TEST_F(OwnerOnlyTest, TightenOnlyRemovesBitsAndLeavesLinksAlone) {
    struct Case {
        const char* name;
        mode_t before;
        std::uint16_t mask;
        mode_t after;
    };
    // mask is the widest mode allowed: tighten clears the bits outside it and never adds any, so
    // 0400 under 0600 stays 0400 while 0755 under 0700 becomes 0700.
    const Case cases[] = {
        {"wide", 0644, 0600, 0600},
        {"read-only", 0400, 0600, 0400},
        {"exact", 0600, 0600, 0600},
        {"executable", 0755, 0700, 0700},
    };
    for (const Case& c : cases) {
        const QString file = path(QString::fromLatin1(c.name));
        writeFile(file, "x", c.before);
        EXPECT_EQ(OwnerOnly::tighten(file, c.mask), std::nullopt) << c.name;
        EXPECT_EQ(modeOf(file), c.after) << c.name;
    }

    const QString target = path(QStringLiteral("target"));
    writeFile(target, "x", 0644);
    const QString link = path(QStringLiteral("link"));
    // Through a symlink, tighten reports no problem and leaves the target's mode as it was.
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(OwnerOnly::tighten(link, 0600), std::nullopt);
    EXPECT_EQ(modeOf(target), 0644u);

    // A missing path is not a problem either, since there is nothing to narrow.
    EXPECT_EQ(OwnerOnly::tighten(path(QStringLiteral("missing")), 0600), std::nullopt);
}

TEST_F(OwnerOnlyTest, TightenReportsAChmodTheSystemRefuses) {
    // procfs refuses every mode change with EPERM, for root too.
    const QString status = QStringLiteral("/proc/%1/status").arg(::getpid());
    // The EPERM from chmod comes back as a chmod error that names the path.
    const auto problem = OwnerOnly::tighten(status, 0600);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem, OwnerOnlyError::chmod(status, EPERM));
}

TEST_F(OwnerOnlyTest, CreateDirectoryMakesParentsAndNarrowsAnExistingDirectory) {
    const QString nested = path(QStringLiteral("a/b/c"));
    // The missing parents a and b are made too, the deepest folder ends up 0700, and the optional
    // held inside the success value stays empty.
    const auto created = OwnerOnly::createDirectory(nested);
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(*created, std::nullopt);
    EXPECT_EQ(modeOf(nested), 0700u);

    const QString wide = path(QStringLiteral("wide"));
    // mkdir's mode is reduced by the umask, so the chmod that follows forces 0755, which gives the
    // narrowing something to do.
    ASSERT_EQ(::mkdir(QFile::encodeName(wide).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(wide).constData(), 0755), 0);
    // An existing wide folder is not an error; it is narrowed to 0700.
    ASSERT_TRUE(OwnerOnly::createDirectory(wide).has_value());
    EXPECT_EQ(modeOf(wide), 0700u);
}

TEST_F(OwnerOnlyTest, CreateDirectoryFailsUnderAFile) {
    const QString file = path(QStringLiteral("file"));
    writeFile(file, "x", 0600);
    // Creation stops at the first part of the path that exists as a file, and the error names that
    // part, not the requested path.
    const auto created = OwnerOnly::createDirectory(file + QStringLiteral("/sub/dir"));
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error().description(),
              "could not create directory " + file + ": File exists");
}

TEST_F(OwnerOnlyTest, AppendCreatesAnOwnerOnlyLogInAnOwnerOnlyDirectory) {
    const QString log = path(QStringLiteral("Logs/app.log"));
    // Logs does not exist yet; appendToLog creates it before it opens the file.
    ASSERT_TRUE(OwnerOnly::appendToLog(QStringLiteral("one\n"), log, kCap).has_value());
    // Text is written as UTF-8, so é takes two bytes.
    ASSERT_TRUE(OwnerOnly::appendToLog(QStringLiteral("two é\n"), log, kCap).has_value());
    EXPECT_EQ(contentsOf(log), QStringLiteral("one\ntwo é\n").toUtf8());
    EXPECT_EQ(modeOf(log), 0600u);
    EXPECT_EQ(modeOf(path(QStringLiteral("Logs"))), 0700u);

    const QString wide = path(QStringLiteral("wide.log"));
    writeFile(wide, "old\n", 0644);
    // An existing 0644 log is narrowed to 0600 when a line is appended.
    ASSERT_TRUE(OwnerOnly::appendToLog(QStringLiteral("new\n"), wide, kCap).has_value());
    EXPECT_EQ(modeOf(wide), 0600u);
}

TEST_F(OwnerOnlyTest, AppendRotatesOnlyPastTheCapKeepingOneGeneration) {
    const QString log = path(QStringLiteral("app.log"));
    const QString older = log + QStringLiteral(".1");
    writeFile(older, "oldest\n", 0600);
    // Exactly kCap bytes: not past the cap yet, so the next append keeps this file.
    const QByteArray full(kCap, 'a');
    writeFile(log, full, 0644);

    // At the cap exactly: kept, and the line takes it past the cap.
    ASSERT_TRUE(OwnerOnly::appendToLog(QStringLiteral("at cap\n"), log, kCap).has_value());
    EXPECT_EQ(contentsOf(log), full + "at cap\n");
    EXPECT_EQ(contentsOf(older), "oldest\n");

    // Past the cap: moved aside over the earlier generation, the line starts a fresh file.
    ASSERT_TRUE(OwnerOnly::appendToLog(QStringLiteral("fresh\n"), log, kCap).has_value());
    EXPECT_EQ(contentsOf(log), "fresh\n");
    EXPECT_EQ(modeOf(log), 0600u);
    // The old .1 is overwritten, so only one earlier file is kept and no .2 is made.
    EXPECT_EQ(contentsOf(older), full + "at cap\n");
    EXPECT_FALSE(QFile::exists(log + QStringLiteral(".2")));
}

TEST_F(OwnerOnlyTest, ConcurrentAppendersPastTheCapRotateOnce) {
    const QString log = path(QStringLiteral("app.log"));
    // kCap + 1 bytes, already past the cap, so whichever thread appends first rotates.
    const QByteArray full(kCap + 1, 'a');
    writeFile(log, full, 0600);

    // Both threads wait here so that their appends overlap as far as possible.
    std::barrier start(2);
    const auto append = [&](const QString& line) {
        start.arrive_and_wait();
        EXPECT_TRUE(OwnerOnly::appendToLog(line, log, kCap).has_value());
    };
    std::thread first(append, QStringLiteral("first\n"));
    std::thread second(append, QStringLiteral("second\n"));
    first.join();
    second.join();

    // .1 holds only the old content. A second rotation would have moved the first thread's line
    // aside as well, so the later appender must find the fresh file below the cap.
    EXPECT_EQ(contentsOf(log + QStringLiteral(".1")), full);
    const QByteArray fresh = contentsOf(log);
    // Either order is accepted, but both lines must be in the fresh file.
    EXPECT_TRUE(fresh == "first\nsecond\n" || fresh == "second\nfirst\n") << fresh.toStdString();
}

// Two processes, not two threads: each opens the log on its own, as the application and the
// backstop's state tool do, and both find it past the cap at once.
TEST_F(OwnerOnlyTest, TwoProcessesPastTheCapRotateOnce) {
    const QString log = path(QStringLiteral("app.log"));
    const QByteArray full(kCap + 1, 'a');
    writeFile(log, full, 0600);

    // The pipe is a starting gate: read blocks in each child until every write end is closed, then
    // returns 0 in both children at once.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd gateRead(ends[0]);
    UniqueFd gateWrite(ends[1]);
    std::vector<pid_t> children;
    for (const char* line : {"first\n", "second\n"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each child closes its inherited write end, or its own copy would keep its read from
            // ever returning.
            gateWrite.reset();
            char byte = 0;
            // Both wait until the parent closes its end, then race.
            (void)::read(gateRead.get(), &byte, 1);
            const bool appended =
                OwnerOnly::appendToLog(QString::fromLatin1(line), log, kCap).has_value();
            ::_exit(appended ? 0 : 1);
        }
        children.push_back(child);
    }
    // Closing the parent's ends releases both children; the read end is closed too, since the
    // parent never reads.
    gateRead.reset();
    gateWrite.reset();
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    EXPECT_EQ(contentsOf(log + QStringLiteral(".1")), full);
    const QByteArray fresh = contentsOf(log);
    EXPECT_TRUE(fresh == "first\nsecond\n" || fresh == "second\nfirst\n") << fresh.toStdString();
}

TEST_F(OwnerOnlyTest, ARotationThatCannotRenameKeepsTheLineAndSaysWhy) {
    const QString log = path(QStringLiteral("app.log"));
    const QByteArray full(kCap + 1, 'a');
    writeFile(log, full, 0600);
    // A folder that is not empty where the older generation goes: the rename must fail.
    ASSERT_TRUE(QDir().mkpath(log + QStringLiteral(".1/inside")));

    // The rename fails on the non-empty folder, yet the line is still added to the file that was
    // not rotated, and the rotate error comes back.
    const auto appended = OwnerOnly::appendToLog(QStringLiteral("kept\n"), log, kCap);
    ASSERT_FALSE(appended.has_value());
    EXPECT_EQ(appended.error().kind(), OwnerOnlyError::Kind::rotate);
    EXPECT_EQ(contentsOf(log), full + "kept\n");
}

// A FIFO planted at the log's path, with no reader (an open for writing would wait for one for
// ever) or with one (the lines would vanish into it), and a link to one.
TEST_F(OwnerOnlyTest, AFifoAtTheLogsPathIsRefusedWithoutWaiting) {
    const QString fifo = path(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linked = path(QStringLiteral("linked.log"));
    ASSERT_TRUE(QFile::link(fifo, linked));

    // With no reader, the open fails at once with ENXIO, the error a non-blocking write open of a
    // FIFO gives, both for the FIFO and for the link to it.
    for (const QString& log : {fifo, linked}) {
        const auto appended = OwnerOnly::appendToLog(QStringLiteral("x\n"), log, kCap);
        ASSERT_FALSE(appended.has_value());
        EXPECT_EQ(appended.error(), OwnerOnlyError::open(log, ENXIO)) << log.toStdString();
    }

    // A non-blocking read open succeeds with no writer and gives the FIFO a reader, so an open for
    // writing now succeeds.
    const UniqueFd reader(::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader.isValid());
    const auto appended = OwnerOnly::appendToLog(QStringLiteral("x\n"), fifo, kCap);
    ASSERT_FALSE(appended.has_value());
    // The open succeeds, but a path that is not a regular file is refused before anything is
    // written.
    EXPECT_EQ(appended.error(), OwnerOnlyError::notRegularFile(fifo));
    char byte = 0;
    // 0 means end of file: no bytes are waiting and no writer still holds the FIFO open; -1 with
    // EAGAIN would mean one did.
    EXPECT_EQ(::read(reader.get(), &byte, 1), 0) << "nothing was written into the FIFO";
}

TEST_F(OwnerOnlyTest, ASymlinkedLogIsWrittenThroughNeverRotatedAndReportedOnce) {
    const QString target = path(QStringLiteral("target.log"));
    const QByteArray full(kCap + 1, 'a');
    // The target is past the cap, so a regular file at this path would be rotated.
    writeFile(target, full, 0644);
    const QString log = path(QStringLiteral("app.log"));
    ASSERT_TRUE(QFile::link(target, log));
    // Counted before the first append, to check that the path returning an error closes its
    // descriptor.
    const int descriptorsBefore = openDescriptorCount();

    // The line is written through the link, then symlinkNotRotated is returned in place of a
    // rotation.
    const auto first = OwnerOnly::appendToLog(QStringLiteral("one\n"), log, kCap);
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error(), OwnerOnlyError::symlinkNotRotated(log));
    // The problem is returned after the line was written, and the descriptor is not leaked.
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);

    // The second append succeeds although the target is still past the cap, so the symlink problem
    // for this path is returned only once.
    EXPECT_TRUE(OwnerOnly::appendToLog(QStringLiteral("two\n"), log, kCap).has_value());
    EXPECT_EQ(contentsOf(target), full + "one\ntwo\n");
    EXPECT_FALSE(QFile::exists(log + QStringLiteral(".1")));
    EXPECT_TRUE(QFileInfo(log).isSymLink());
    // The target is not narrowed through the link.
    EXPECT_EQ(modeOf(target), 0644u);
}

TEST_F(OwnerOnlyTest, AppendThatCannotOpenLosesTheLine) {
    // A folder named like a log cannot be opened for writing: the open fails with EISDIR and the
    // line is lost.
    const QString directory = path(QStringLiteral("dir.log"));
    ASSERT_TRUE(QDir().mkdir(directory));
    const auto appended = OwnerOnly::appendToLog(QStringLiteral("x\n"), directory, kCap);
    ASSERT_FALSE(appended.has_value());
    EXPECT_EQ(appended.error(), OwnerOnlyError::open(directory, EISDIR));
}

TEST_F(OwnerOnlyTest, ReportOnceLogsTheFirstProblemOfEachPath) {
    // reportOnce writes to the log file and to the unified log, so WYNDLARK_HOME and the sink are
    // pointed at this test's own until the restore below.
    const QByteArray savedHome = qgetenv("WYNDLARK_HOME");
    qputenv("WYNDLARK_HOME", QFile::encodeName(m_dir.path()));
    auto sink = std::make_shared<platform::RecordingLogSink>();
    const auto previous = platform::UnifiedLog::setSink(sink);

    const QString first = path(QStringLiteral("first"));
    const QString second = path(QStringLiteral("second"));
    // The path alone is the key: a different kind of problem for first is dropped, and so is the
    // repeat of the first one.
    OwnerOnly::reportOnce(OwnerOnlyError::chmod(first, EPERM));
    OwnerOnly::reportOnce(OwnerOnlyError::rotate(first, EACCES));
    OwnerOnly::reportOnce(OwnerOnlyError::open(second, ENOENT));
    OwnerOnly::reportOnce(OwnerOnlyError::chmod(first, EPERM));

    platform::UnifiedLog::setSink(previous);
    qputenv("WYNDLARK_HOME", savedHome);
    const std::vector<QString> expected{OwnerOnlyError::chmod(first, EPERM).description(),
                                        OwnerOnlyError::open(second, ENOENT).description()};
    EXPECT_EQ(sink->messages(), expected);
    const QByteArray file = contentsOf(path(QStringLiteral("Logs/wyndlark.log")));
    // Two error lines in the file, matching the two messages in the sink.
    EXPECT_EQ(file.count("[error] wyndlark: "), 2);
}

} // namespace
} // namespace wyndlark
