/*
 * Tests the POSIX file helpers: UniqueFd ownership, errnoText wording, readFile and
 * readRegularFile refusing anything but a regular file without blocking, replaceFile writing to a
 * temporary that is renamed into place with a fixed mode, appendToFile, FolderEntries listings and
 * clearPermissions. The ReplaceFileTest fixture gives each test a fresh QTemporaryDir and a
 * listing of every entry, so a leftover temporary shows up. Tests that change process-wide state
 * (umask, RLIMIT_FSIZE, the SIGXFSZ disposition) put it back. Failure cases check the failed step,
 * the error number and the description text.
 */
#include "runtime/posix/ClearPermissions.h"
#include "runtime/posix/ErrnoText.h"
#include "runtime/posix/FolderEntries.h"
#include "runtime/posix/ReadFile.h"
#include "runtime/posix/ReplaceFile.h"
#include "runtime/posix/UniqueFd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace wyndlark {
namespace {

using runtime::posix::appendToFile;
using runtime::posix::clearPermissions;
using runtime::posix::errnoText;
using runtime::posix::FileMode;
using runtime::posix::FolderEntries;
using runtime::posix::readFile;
using runtime::posix::ReadFileError;
using runtime::posix::readRegularFile;
using runtime::posix::replaceFile;
using runtime::posix::ReplaceFileError;

// F_GETFD fails only when the descriptor is not open, so this probes without changing anything.
bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    // EXPECT rather than ASSERT, because gtest's ASSERT can only be used in a function that
    // returns void; a failed open yields empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

mode_t modeOf(const QString& path) {
    struct stat status {};
    // lstat reads the mode of a link itself, not of its target; masking with 07777 keeps the
    // permission, set-ID and sticky bits and drops the file-type bits.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

// Sets the umask for the scope of the test.
class Umask {
public:
    // umask returns the previous mask, which the destructor restores so that later tests see the
    // original; copying is deleted so that the restore happens only once.
    explicit Umask(mode_t mask)
        : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_old;
};

class ReplaceFileTest : public ::testing::Test {
protected:
    [[nodiscard]] QString path(const QString& name) const { return m_dir.filePath(name); }
    // Hidden and system entries are included so that a dot-named temporary left behind is counted;
    // sorting by name makes the lists comparable.
    [[nodiscard]] QStringList entries() const {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
    void write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Each test gets its own folder, which is removed when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST(UniqueFd, ClosesWhatItOwnsOnceAndGivesUpWhatItReleases) {
    int fds[2];
    // A pipe provides two distinct open descriptors whose state can be watched.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    {
        UniqueFd first(fds[0]);
        UniqueFd second(fds[1]);
        // The move assignment closes what first held before it takes over second's descriptor.
        first = std::move(second); // closes the read end, takes the write end
        EXPECT_FALSE(isOpen(fds[0]));
        EXPECT_TRUE(isOpen(fds[1]));
        EXPECT_FALSE(second.isValid());
        // release hands the descriptor out without closing it, so the destructors at the end of
        // the scope leave it open.
        const int kept = first.release();
        EXPECT_EQ(kept, fds[1]);
        EXPECT_FALSE(first.isValid());
    }
    EXPECT_TRUE(isOpen(fds[1]));
    // A temporary UniqueFd adopts the descriptor and reset closes it.
    UniqueFd(fds[1]).reset();
    EXPECT_FALSE(isOpen(fds[1]));
}

TEST(ErrnoText, WordsTheErrorAsTheSystemDoesAndLeavesErrnoAlone) {
    // errno is set first to show that errnoText does not overwrite it.
    errno = EINTR;
    EXPECT_EQ(errnoText(ENOENT), QStringLiteral("No such file or directory"));
    EXPECT_EQ(errnoText(ENOSPC), QStringLiteral("No space left on device"));
    // An unknown number still gets text, and the text carries the number.
    EXPECT_EQ(errnoText(99999), QStringLiteral("Unknown error 99999"));
    EXPECT_EQ(errno, EINTR);
}

// Only a regular file is read, and the open does not wait: a FIFO in place of a file would
// otherwise block its reader until someone writes.
TEST(ReadFile, ReadsARegularFileAndRefusesAnythingElseWithoutWaiting) {
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.filePath("file"));
    {
        QFile writing(dir.filePath("file"));
        ASSERT_TRUE(writing.open(QIODevice::WriteOnly));
        writing.write("contents");
    }
    // A folder gives EINVAL and a missing path gives ENOENT, each as the error side of
    // std::expected.
    const std::vector<std::pair<QByteArray, std::expected<QByteArray, int>>> cases = {
        {file, QByteArray("contents")},
        {QFile::encodeName(dir.path()), std::unexpected(EINVAL)},
        {QFile::encodeName(dir.filePath("missing")), std::unexpected(ENOENT)},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_TRUE(readFile(path) == expected) << path.constData();
    }

    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // The read runs on another thread, so a blocking open shows up as a timeout instead of hanging
    // the test.
    auto reading = std::async(std::launch::async, [&fifo] { return readFile(fifo); });
    // Not finishing within 5 s counts as waiting.
    if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // A writer that comes and goes lets a waiting reader finish.
        const UniqueFd writer(::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        ADD_FAILURE() << "the reader waits for a writer";
    }
    // A FIFO is refused with the same EINVAL as a folder.
    EXPECT_TRUE(reading.get() == std::unexpected(EINVAL));
}

TEST_F(ReplaceFileTest, ReplacesWholeWithTheModeAskedForAndLeavesNothingBeside) {
    // With umask 022 the standard mode comes out as 0644 below; ownerOnly is unaffected by the
    // umask.
    const Umask umask(022);
    const QString file = path("state.json");
    // The old contents are longer than the new, so any old bytes left behind would show.
    write("state.json", "old, and longer than the new");
    // The old file is made 0644 so the 0600 checked next must come from the requested mode, not
    // from the old file.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);

    ASSERT_TRUE(replaceFile(file, "new", FileMode::ownerOnly));
    EXPECT_EQ(contentsOf(file), "new");
    EXPECT_EQ(modeOf(file), 0600u);
    // Only the file remains; the temporary used for the replacement is gone.
    EXPECT_EQ(entries(), QStringList{"state.json"});

    // Empty contents are written as an empty file, not treated as a failure.
    ASSERT_TRUE(replaceFile(file, "", FileMode::standard));
    EXPECT_EQ(contentsOf(file), "");
    EXPECT_EQ(modeOf(file), 0644u);

    // A path with no file yet is created; executable gives 0755 under this umask.
    ASSERT_TRUE(replaceFile(path("tool"), "#!/bin/sh\n", FileMode::executable));
    EXPECT_EQ(modeOf(path("tool")), 0755u);
    EXPECT_EQ(entries(), (QStringList{"state.json", "tool"}));
}

TEST_F(ReplaceFileTest, FixedModesHoldWhateverTheUmask) {
    // With umask 0, ownerOnly and published still give 0600 and 0644, while standard follows the
    // umask and gives 0666.
    const Umask umask(0);
    ASSERT_TRUE(replaceFile(path("secret"), "x", FileMode::ownerOnly));
    EXPECT_EQ(modeOf(path("secret")), 0600u);
    ASSERT_TRUE(replaceFile(path("seal"), "x", FileMode::published));
    EXPECT_EQ(modeOf(path("seal")), 0644u);
    ASSERT_TRUE(replaceFile(path("open"), "x", FileMode::standard));
    EXPECT_EQ(modeOf(path("open")), 0666u);
}

// What lies at the path is replaced, never followed or opened: a link's target keeps its
// contents, and a FIFO cannot hang the write.
TEST_F(ReplaceFileTest, ReplacesALinkOrAFifoInsteadOfWritingThroughIt) {
    write("target", "not yours");
    const QString link = path("link");
    ASSERT_EQ(::symlink(QFile::encodeName(path("target")).constData(),
                        QFile::encodeName(link).constData()),
              0);
    // The link is replaced by a regular file, and its old target keeps its contents.
    ASSERT_TRUE(replaceFile(link, "mine", FileMode::ownerOnly));
    EXPECT_EQ(contentsOf(path("target")), "not yours");
    EXPECT_EQ(contentsOf(link), "mine");
    EXPECT_FALSE(QFileInfo(link).isSymLink());

    const QString fifo = path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The FIFO is replaced by a regular file instead of being opened for writing.
    ASSERT_TRUE(replaceFile(fifo, "mine", FileMode::ownerOnly));
    EXPECT_EQ(contentsOf(fifo), "mine");
}

TEST_F(ReplaceFileTest, AFailedStepLeavesTheOldFileAndNoTemporary) {
    // The temporary's name is too long while the file's own is not.
    const QString longName = QString(240, QLatin1Char('c'));
    write(longName, "old");
    const auto created = replaceFile(path(longName), "new", FileMode::ownerOnly);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().step, ReplaceFileError::Step::create);
    EXPECT_EQ(created.error().errorNumber, ENAMETOOLONG);
    // The temporary sits in the same folder, named with a dot, the file's name and ".tmp-".
    EXPECT_TRUE(created.error().temporary.startsWith(path("." + longName + ".tmp-")));
    EXPECT_EQ(contentsOf(path(longName)), "old");
    EXPECT_EQ(created.error().description(),
              "could not create " + created.error().temporary + ": File name too long");

    // A non-empty folder holds the name: the rename fails.
    ASSERT_TRUE(QDir().mkpath(path("taken/inside")));
    // The error number is taken from the error itself, so only its wording, not the exact number,
    // is pinned here.
    const auto renamed = replaceFile(path("taken"), "new", FileMode::ownerOnly);
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().step, ReplaceFileError::Step::rename);
    EXPECT_EQ(renamed.error().path, path("taken"));
    EXPECT_EQ(renamed.error().description(), "could not rename " + renamed.error().temporary +
                                                 " to " + path("taken") + ": " +
                                                 errnoText(renamed.error().errorNumber));
    // The folder in the way and its contents are left untouched.
    EXPECT_TRUE(QFileInfo(path("taken/inside")).isDir());

    // Neither failure leaves a temporary behind.
    EXPECT_EQ(entries(), (QStringList{longName, "taken"}));
}

TEST_F(ReplaceFileTest, AWriteCutShortLeavesTheOldFileAndNoTemporary) {
    write("state.json", "the old state");
    // Files may not grow past 8 bytes in this process; the write of more fails with EFBIG.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so putting back the saved limits needs no privilege.
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto written =
        replaceFile(path("state.json"), "more than eight bytes", FileMode::ownerOnly);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().step, ReplaceFileError::Step::write);
    EXPECT_EQ(written.error().errorNumber, EFBIG);
    EXPECT_EQ(written.error().description(),
              "could not write " + written.error().temporary + ": File too large");
    // The write failed on the temporary before any rename, so the old file is intact.
    EXPECT_EQ(contentsOf(path("state.json")), "the old state");
    EXPECT_EQ(entries(), QStringList{"state.json"});
}

using ReadFileTest = ReplaceFileTest;

// Whatever is put at the path in place of a file is refused at once, without a wait on a FIFO
// that has no writer, and a failure says which step failed and why.
TEST_F(ReadFileTest, ReadsOnlyARegularFileAndNeverWaitsForWhatIsPutInItsPlace) {
    write("state.json", "whole");
    ASSERT_EQ(::symlink("state.json", QFile::encodeName(path("link")).constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(path("dangling")).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(path("folder")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    // Binding the socket to a path creates a socket file in the folder.
    const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(path("socket"));
    // sun_path must also hold the terminating zero, hence strictly less; the zero-initialised
    // address provides that zero.
    ASSERT_LT(static_cast<std::size_t>(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(),
                static_cast<std::size_t>(socketPath.size()));
    ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    using Step = ReadFileError::Step;
    // limit is the largest size accepted; flags are extra open flags; contents is set only for a
    // success. "whole" is 5 bytes, so a limit of 5 succeeds and 4 fails at the read step with
    // EFBIG.
    const struct {
        QString path;
        qint64 limit;
        int flags;
        std::optional<QByteArray> contents;
        Step step;
        int errorNumber;
        QString description;
    } cases[] = {
        {path("state.json"), 5, 0, "whole", {}, 0, {}},
        {path("link"), 100, 0, "whole", {}, 0, {}},
        {path("link"),
         100,
         O_NOFOLLOW,
         {},
         Step::open,
         ELOOP,
         "could not open " + path("link") + ": Too many levels of symbolic links"},
        {path("missing"),
         100,
         0,
         {},
         Step::open,
         ENOENT,
         "could not open " + path("missing") + ": No such file or directory"},
        {path("dangling"),
         100,
         0,
         {},
         Step::open,
         ENOENT,
         "could not open " + path("dangling") + ": No such file or directory"},
        {path("state.json"),
         4,
         0,
         {},
         Step::read,
         EFBIG,
         "could not read " + path("state.json") + ": File too large"},
        {path("folder"), 100, 0, {}, Step::type, 0, path("folder") + " is not a regular file"},
        {path("fifo"), 100, 0, {}, Step::type, 0, path("fifo") + " is not a regular file"},
        {path("socket"),
         100,
         0,
         {},
         Step::open,
         ENXIO,
         "could not open " + path("socket") + ": No such device or address"},
        {"/dev/zero", 100, 0, {}, Step::type, 0, "/dev/zero is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QElapsedTimer elapsed;
        elapsed.start();
        // Each case is timed, so an open that waits on the FIFO fails the 2 s check.
        const auto read = readRegularFile(c.path, c.limit, c.flags);
        EXPECT_LT(elapsed.elapsed(), 2000);
        if (c.contents) {
            ASSERT_TRUE(read.has_value()) << read.error().description().toStdString();
            EXPECT_EQ(*read, *c.contents);
            continue;
        }
        ASSERT_FALSE(read.has_value());
        // The error is compared whole: step, path and error number.
        EXPECT_EQ(read.error(), (ReadFileError{c.step, c.path, c.errorNumber}));
        // isMissing is true only for ENOENT, which includes the dangling link.
        EXPECT_EQ(read.error().isMissing(), c.errorNumber == ENOENT);
        EXPECT_EQ(read.error().description(), c.description);
    }
}

// Lines are appended to a regular file only: a FIFO, with a reader or without, or a folder at the
// path fails at once and gets nothing.
TEST_F(ReplaceFileTest, AppendsOnlyToARegularFileAndNeverWaitsForAReader) {
    // appendToFile returns 0 on success and an error number otherwise; the first call creates the
    // file.
    ASSERT_EQ(appendToFile(path("log"), "one\n"), 0);
    ASSERT_EQ(appendToFile(path("log"), "two\n"), 0);
    EXPECT_EQ(contentsOf(path("log")), "one\ntwo\n");

    ASSERT_TRUE(QDir().mkpath(path("folder")));
    EXPECT_EQ(appendToFile(path("folder"), "x\n"), EISDIR);

    const QString fifo = path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer elapsed;
    elapsed.start();
    // ENXIO is what a non-blocking write-only open of a FIFO with no reader returns, so the call
    // did not wait.
    EXPECT_EQ(appendToFile(fifo, "x\n"), ENXIO);
    // The reader is opened non-blocking so this open does not wait for a writer.
    const UniqueFd reader(::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader.isValid());
    // With a reader present the FIFO is still refused, now with EINVAL.
    EXPECT_EQ(appendToFile(fifo, "x\n"), EINVAL);
    EXPECT_LT(elapsed.elapsed(), 2000);
    char byte = 0;
    // A non-blocking read gives 0 or -1 here, never a byte, showing that the refused appends wrote
    // nothing.
    EXPECT_LE(::read(reader.get(), &byte, 1), 0) << "nothing was written for the reader";
}

void makeFile(const QByteArray& path, mode_t mode) {
    // The file is created 0600 and then fchmod sets the exact mode, since the open mode is
    // filtered by the umask but fchmod's is not.
    const UniqueFd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.isValid()) << path.toStdString();
    ASSERT_EQ(::fchmod(fd.get(), mode), 0);
}

void makeFile(const QString& path, mode_t mode) {
    makeFile(QFile::encodeName(path), mode);
}

// Every name once, as the bytes it is, and nothing else: never "." or "..", none for an empty
// folder, the same again on a second read. Enough names that the folder takes more than one read
// of the kernel's records.
TEST(FolderEntries, GivesEveryNameAsItsBytesAndNothingElse) {
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    auto folder = FolderEntries::open(AT_FDCWD, root);
    ASSERT_TRUE(folder);
    // An empty folder gives an empty list, with no "." or "..".
    EXPECT_EQ(folder->names(), std::vector<QByteArray>{});

    // A name that is not plain text, compared byte for byte.
    const QByteArray odd = "caf\xc3\xa9-\xff\n";
    std::vector<QByteArray> expected{odd, "sub"};
    // Each name is an index, a dash and 100 letters, so 400 of them come to over 40 KB of names.
    for (int i = 0; i < 400; ++i) {
        expected.push_back(QByteArray::number(i) + '-' + QByteArray(100, 'n'));
    }
    for (const QByteArray& name : expected) {
        if (name == "sub") {
            ASSERT_EQ(::mkdir((root + '/' + name).constData(), 0700), 0);
        } else {
            makeFile(root + '/' + name, 0600);
        }
    }
    // The kernel's order is not defined, so both sides are sorted before they are compared.
    std::sort(expected.begin(), expected.end());
    // Two reads from the same open folder must both give every name.
    for (int read = 0; read < 2; ++read) {
        auto names = folder->names();
        ASSERT_TRUE(names) << errnoText(names.error()).toStdString();
        std::sort(names->begin(), names->end());
        EXPECT_EQ(*names, expected);
    }
    // QTemporaryDir cannot name it to remove it.
    ::unlink((root + '/' + odd).constData());
}

TEST(FolderEntries, FailsWithTheErrorNumberAndOwnsItsDescriptor) {
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    makeFile(dir.filePath("file"), 0600);
    ASSERT_EQ(::mkdir((root + "/gone").constData(), 0700), 0);
    ASSERT_EQ(::symlink("gone", (root + "/link").constData()), 0);

    // Failures come back as the error number on the unexpected side.
    EXPECT_EQ(FolderEntries::open(AT_FDCWD, root + "/file"), std::unexpected(ENOTDIR));
    EXPECT_EQ(FolderEntries::open(AT_FDCWD, root + "/missing"), std::unexpected(ENOENT));
    // With O_NOFOLLOW, a link to a folder fails with ENOTDIR.
    EXPECT_EQ(FolderEntries::open(AT_FDCWD, root + "/link", O_NOFOLLOW), std::unexpected(ENOTDIR));
    auto parent = FolderEntries::open(AT_FDCWD, root);
    ASSERT_TRUE(parent);
    // Opened relative to the parent's descriptor, and following the link by default.
    EXPECT_TRUE(FolderEntries::open(parent->fd(), "link").has_value()) << "followed unless asked";

    // A folder removed while it is open reads as gone, not as empty.
    auto gone = FolderEntries::open(parent->fd(), "gone");
    ASSERT_TRUE(gone);
    ASSERT_EQ(::rmdir((root + "/gone").constData()), 0);
    // A folder removed while it is open reads as ENOENT, not as an empty list.
    EXPECT_EQ(gone->names(), std::unexpected(ENOENT));

    int fd = -1;
    {
        const auto owned = FolderEntries::open(AT_FDCWD, root);
        ASSERT_TRUE(owned);
        fd = owned->fd();
        // The descriptor is close-on-exec.
        EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    }
    // Destroying the FolderEntries closed its descriptor.
    EXPECT_FALSE(isOpen(fd));
}

// The bits go from every folder and regular file, at any depth, and from nothing a link inside
// names; the other bits (a set-user-ID bit among them) stay.
TEST(ClearPermissions, TakesTheBitsFromAllInsideButNothingALinkNames) {
    QTemporaryDir dir;
    const QString top = dir.filePath("top");
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(top + "/sub/deeper"));
    ASSERT_TRUE(QDir().mkpath(outside + "/folder"));
    makeFile(top + "/sub/deeper/file", 0666);
    makeFile(top + "/run", 04777);
    makeFile(outside + "/file", 0666);
    for (const QString& folder : {top, top + "/sub", top + "/sub/deeper", outside + "/folder"}) {
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    }
    ASSERT_EQ(::symlink(QFile::encodeName(outside + "/file").constData(),
                        QFile::encodeName(top + "/sub/file-link").constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside + "/folder").constData(),
                        QFile::encodeName(top + "/folder-link").constData()),
              0);

    // Group and other write bits are cleared: 0777 becomes 0755, 0666 becomes 0644, 04777 becomes
    // 04755; what the links point at keeps 0666 and 0777.
    clearPermissions(top, S_IWGRP | S_IWOTH);
    EXPECT_EQ(modeOf(top), 0755u);
    EXPECT_EQ(modeOf(top + "/sub"), 0755u);
    EXPECT_EQ(modeOf(top + "/sub/deeper"), 0755u);
    EXPECT_EQ(modeOf(top + "/sub/deeper/file"), 0644u);
    EXPECT_EQ(modeOf(top + "/run"), 04755u);
    EXPECT_EQ(modeOf(outside + "/file"), 0666u);
    EXPECT_EQ(modeOf(outside + "/folder"), 0777u);

    // A path to a single file works too: 0666 without S_IWOTH gives 0664.
    clearPermissions(outside + "/file", S_IWOTH);
    EXPECT_EQ(modeOf(outside + "/file"), 0664u) << "a lone file";
}

} // namespace
} // namespace wyndlark
