#include "app/shell/application/SingleCopyLock.h"
#include "app/state/Paths.h"
#include "app/state/Store.h"
#include "support/EventLoop.h"
#include "support/Files.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark {
namespace {

using testkit::contentsOf;
using testkit::modeOf;
using testkit::writeFile;

Paths pathsUnder(const QString& home) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("WYNDLARK_HOME"), home);
    return Paths::fromEnvironment(environment);
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

mode_t typeOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(encoded(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & S_IFMT;
}

// Whether the lock at `path` is taken: our own regular file, owner-only, that a second open
// cannot lock (flock contends between two opens of one process as between two processes).
bool lockTaken(const QString& path) {
    struct stat status {};
    if (::lstat(encoded(path).constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & 0777) != 0600) {
        return false;
    }
    const UniqueFd fd(::open(encoded(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    return fd.isValid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// Root opens every file, so a file this user cannot open exists only for an ordinary user: under
// root the claim runs with the effective user "nobody", whose folder the test's is, and root is
// taken back afterwards.
class OrdinaryUser {
public:
    static bool needed() { return ::geteuid() == 0; }
    static uid_t id() {
        const passwd* nobody = ::getpwnam("nobody");
        return nobody != nullptr ? nobody->pw_uid : 65534;
    }
    OrdinaryUser() {
        if (needed()) {
            EXPECT_EQ(::setegid(static_cast<gid_t>(id())), 0);
            EXPECT_EQ(::seteuid(id()), 0);
        }
    }
    ~OrdinaryUser() {
        if (::getuid() == 0) {
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
        }
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;
};

void handOver(const QString& path) {
    if (OrdinaryUser::needed()) {
        ASSERT_EQ(::lchown(encoded(path).constData(), OrdinaryUser::id(),
                           static_cast<gid_t>(OrdinaryUser::id())),
                  0)
            << path.toStdString();
    }
}

// Anything but our own regular file at the lock's name is moved aside with one log line and a
// fresh lock is taken in its place; nothing a link points to is made or changed, and what was
// moved keeps its kind and content. Our own file, even a wider one, is the lock.
TEST(SingleCopyLock, WhatIsNotOurOwnLockFileIsMovedAsideAndAFreshLockTaken) {
    struct Case {
        const char* name;
        // Puts the thing at `lock`; `outside` is a folder beside the application's.
        std::function<void(const QString& lock, const QString& outside)> put;
        // How the one log line names it; empty when it stays as the lock.
        QString what;
        mode_t kind;
        // Whether it belongs to the user the claim runs as.
        bool theUsers = true;
    };
    std::vector<Case> cases = {
        {"a dangling link",
         [](const QString& lock, const QString& outside) {
             ASSERT_EQ(::symlink(encoded(outside + "/made").constData(), encoded(lock).constData()),
                       0);
         },
         "a symbolic link", S_IFLNK},
        {"a link to a file outside",
         [](const QString& lock, const QString& outside) {
             ASSERT_EQ(
                 ::symlink(encoded(outside + "/theirs").constData(), encoded(lock).constData()), 0);
         },
         "a symbolic link", S_IFLNK},
        {"a FIFO",
         [](const QString& lock, const QString&) {
             ASSERT_EQ(::mkfifo(encoded(lock).constData(), 0600), 0);
         },
         "a FIFO", S_IFIFO},
        {"a folder",
         [](const QString& lock, const QString&) {
             ASSERT_TRUE(QDir().mkpath(lock));
             writeFile(lock + "/inside", "kept");
         },
         "a directory", S_IFDIR},
        {"a file this user cannot open",
         [](const QString& lock, const QString&) { writeFile(lock, "kept", 0000); },
         "a file this user cannot open (Permission denied)", S_IFREG},
        {"our own file, wider than owner-only",
         [](const QString& lock, const QString&) { writeFile(lock, "kept", 0644); }, "", S_IFREG},
    };
    // Only root can give a file to another user.
    if (OrdinaryUser::needed()) {
        cases.push_back({"a file of another user",
                         [](const QString& lock, const QString&) {
                             writeFile(lock, "kept", 0600);
                             ASSERT_EQ(::chown(encoded(lock).constData(), 0, 0), 0);
                         },
                         "a file of another user", S_IFREG, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString outside = root.filePath("outside");
        const Paths paths = pathsUnder(root.filePath("state"));
        const QString lock = Store(paths).location(SingleCopyLock::fileName);
        ASSERT_TRUE(QDir().mkpath(outside));
        ASSERT_TRUE(QDir().mkpath(paths.appSupport));
        writeFile(outside + "/theirs", "theirs", 0644);
        handOver(root.path());
        handOver(paths.appSupport);
        c.put(lock, outside);
        if (c.theUsers) {
            handOver(lock);
            if (typeOf(lock) == S_IFDIR) {
                handOver(lock + "/inside");
            }
        }
        testkit::LogCapture log;

        {
            const OrdinaryUser user;
            const auto claimed = testkit::finish(SingleCopyLock::claim(paths));
            EXPECT_TRUE(claimed.has_value());
            EXPECT_TRUE(lockTaken(lock));
        }

        const QStringList moved =
            QDir(paths.appSupport)
                .entryList({QString(SingleCopyLock::fileName) + ".unreadable-*"},
                           QDir::AllEntries | QDir::System | QDir::Hidden);
        if (c.what.isEmpty()) {
            EXPECT_TRUE(moved.isEmpty());
            EXPECT_TRUE(log.errors().isEmpty()) << log.errors().join('\n').toStdString();
            EXPECT_EQ(contentsOf(lock), "kept");
        } else {
            ASSERT_EQ(moved.size(), 1) << moved.join(' ').toStdString();
            const QString aside = Store(paths).location(moved.front());
            EXPECT_EQ(log.errors(), QStringList{"one copy: " + lock + " is " + c.what +
                                                ", not a lock; moved to " + aside});
            EXPECT_EQ(typeOf(aside), c.kind);
            if (c.kind == S_IFLNK) {
                EXPECT_EQ(QFile::symLinkTarget(aside).section('/', -1),
                          QString(c.name) == "a dangling link" ? "made" : "theirs");
            } else if (c.kind == S_IFDIR) {
                EXPECT_EQ(contentsOf(aside + "/inside"), "kept");
            } else if (c.kind == S_IFREG) {
                EXPECT_EQ(::chmod(encoded(aside).constData(), 0600), 0);
                EXPECT_EQ(contentsOf(aside), "kept");
            }
        }
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList{"theirs"});
        EXPECT_EQ(modeOf(outside + "/theirs"), 0644u);
        EXPECT_EQ(contentsOf(outside + "/theirs"), "theirs");
    }
}

// Where nothing at the name can be moved aside, the launch has no lock; with no other copy on
// its folder it runs, and what stands there is left as it was.
TEST(SingleCopyLock, WithoutALockAndWithNoOtherCopyTheLaunchRuns) {
    QTemporaryDir root;
    // 4,060 characters: the lock's name fits, the name it would be moved to does not.
    QString home = root.path();
    while (home.size() < 4060) {
        home += "/" + QString(std::min<qsizetype>(200, 4060 - home.size() - 1), u'd');
    }
    const Paths paths = pathsUnder(home);
    const QString lock = Store(paths).location(SingleCopyLock::fileName);
    ASSERT_TRUE(QDir().mkpath(paths.appSupport));
    ASSERT_EQ(::mkfifo(encoded(lock).constData(), 0600), 0);
    testkit::LogCapture log;

    const auto claimed = testkit::finish(SingleCopyLock::claim(paths));

    EXPECT_TRUE(claimed.has_value());
    ASSERT_EQ(log.errors().size(), 1) << log.errors().join('\n').toStdString();
    EXPECT_TRUE(log.errors().front().startsWith(
        "one copy: no lock, so only the process table keeps a second copy out: " + lock +
        " is a FIFO and could not be moved aside: "))
        << log.errors().front().toStdString();
    EXPECT_EQ(typeOf(lock), S_IFIFO);
    EXPECT_TRUE(log.infos().filter("another copy").isEmpty());
}

} // namespace
} // namespace wyndlark
