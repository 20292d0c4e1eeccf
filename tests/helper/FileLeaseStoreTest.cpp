/*
 * Tests FileLeaseStore against a real file in a fresh temporary folder. Each test either writes
 * raw bytes with write() and checks what load() makes of them, or calls save() and inspects the
 * file, its folder and their permission bits through mode(). The store's path lies several folders
 * below the temporary folder and does not exist at first, so the tests also show that a missing
 * file loads as None and that save() creates the folders it needs.
 */
#include "helper/FileLeaseStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace wyndlark;
using namespace wyndlark::helper;

namespace {

class FileLeaseStoreTest : public ::testing::Test {
protected:
    // Creates the parent folders first because they start out absent; opening a QFile WriteOnly
    // truncates it, so each call replaces the whole content.
    void write(const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Keeps the permission, setuid, setgid and sticky bits, and returns 0 when stat fails, so a
    // missing path fails the 0600 and 0700 comparisons instead of aborting the test.
    static unsigned mode(const QString& of) {
        struct stat info {};
        return ::stat(QFile::encodeName(of).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    QTemporaryDir dir;
    QString path = dir.path() + "/var/db/wyndlark/lease.json";
    FileLeaseStore store{path};
};

} // namespace

TEST_F(FileLeaseStoreTest, NoFileIsNoLeaseAndRemovingNothingSucceeds) {
    EXPECT_EQ(store.load(), LeaseRecord::None{});
    EXPECT_TRUE(store.save(std::nullopt));
    // Removing when nothing is stored must not create the folder either.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath()));
}

TEST_F(FileLeaseStoreTest, AnythingThatIsNotALeaseIsUnreadable) {
    // A missing deadline, a flag of the wrong type and cut-off JSON must load as Unreadable, never
    // as None, just like empty or non-object content.
    const std::vector<QByteArray> contents = {
        "",
        "{}",
        "[]",
        R"({"sleepDisabled":true,"lowPower":false})",
        R"({"sleepDisabled":"yes","lowPower":false,"deadline":1})",
        "{\"sleepDisabled\":tru"};
    for (const auto& content : contents) {
        write(content);
        EXPECT_EQ(store.load(), LeaseRecord::Unreadable{}) << content.constData();
    }
    QFile::remove(path);
    // mkpath on the file's own path leaves a folder where the file should be.
    QDir().mkpath(path);
    EXPECT_EQ(store.load(), LeaseRecord::Unreadable{}) << "a folder in its place";
}

TEST_F(FileLeaseStoreTest, ReadsWholeAndFractionalDeadlinesAndIgnoresOtherKeys) {
    write(R"({"sleepDisabled":false,"lowPower":false,"deadline":1800000000,"note":1})");
    const Lease whole{false, false, runtime::wallTime(1800000000.0)};
    EXPECT_EQ(store.load(), LeaseRecord::Held{whole});
    // The same instant written as a floating-point number, with the keys reordered, must give the
    // same Lease.
    write(R"({"deadline":1800000000.0,"lowPower":false,"sleepDisabled":false})");
    EXPECT_EQ(store.load(), LeaseRecord::Held{whole});
}

TEST_F(FileLeaseStoreTest, SavesCompactlyOwnerOnlyAndRemovesWhenNothingIsHeld) {
    // The half second checks that a fractional deadline survives a save and load.
    const Lease lease{true, false, runtime::wallTime(1800000000.5)};
    ASSERT_TRUE(store.save(lease));
    EXPECT_EQ(mode(QFileInfo(path).absolutePath()), 0700u);
    EXPECT_EQ(mode(path), 0600u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_FALSE(content.contains(' ') || content.contains('\n')) << content.constData();
    EXPECT_EQ(store.load(), LeaseRecord::Held{lease});

    const Lease longer{true, true, runtime::wallTime(1800003600.0)};
    ASSERT_TRUE(store.save(longer));
    EXPECT_EQ(mode(path), 0600u);
    EXPECT_EQ(store.load(), LeaseRecord::Held{longer});
    // Only lease.json may remain after a second save replaces the file.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
              QStringList{"lease.json"})
        << "no staging file left behind";

    ASSERT_TRUE(store.save(std::nullopt));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(FileLeaseStoreTest, AFailedWriteIsReportedAndKeepsTheOldLease) {
    const Lease lease{true, false, runtime::wallTime(1800000000.0)};
    ASSERT_TRUE(store.save(lease));
    // A file where the folder should be: the folder cannot be made.
    FileLeaseStore blocked(path + "/inside/lease.json");
    // blocked's folder would sit under the existing lease.json file, so creating it must fail and
    // save() must report a non-empty description.
    const auto result = blocked.save(lease);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().description().isEmpty());
    // The failed save elsewhere must leave this store's lease unchanged.
    EXPECT_EQ(store.load(), LeaseRecord::Held{lease});
}
