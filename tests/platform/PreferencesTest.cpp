/*
 * Tests Preferences, which stages values per domain in memory and writes them to property-list
 * files under the machine root only on synchronize. The fixture points WYNDLARK_PLATFORM_ROOT at a
 * machine folder inside a temporary directory. The write helper stages kKey and then synchronizes,
 * returning whether the file write succeeded. Tests cover staging and removal, refusal of domain
 * names that could reach other paths, and leaving locked, corrupt, non-regular and linked targets
 * untouched.
 */
#include "platform/Preferences.h"
#include "support/Files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace wyndlark::platform {
namespace {

const QString kKey = QStringLiteral("NSAppSleepDisabled");

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = qgetenv("WYNDLARK_PLATFORM_ROOT");
        // Only a path at first; the first test writes without creating it, so Preferences makes
        // its folders on the first write.
        m_root = m_dir.path() + "/machine";
        qputenv("WYNDLARK_PLATFORM_ROOT", QFile::encodeName(m_root));
    }
    void TearDown() override { qputenv("WYNDLARK_PLATFORM_ROOT", m_previous); }

    // Passing nullopt stages removal of the key.
    bool write(const QString& domain, std::optional<PropertyListValue> value) {
        Preferences::setValue(kKey, std::move(value), domain);
        return Preferences::synchronize(domain);
    }
    // Path of the domain's file under the machine root; it is empty for a refused domain, as the
    // second test checks.
    QString file(const QString& domain) const { return Preferences::file(m_root, domain); }

    QTemporaryDir m_dir;
    QString m_root;
    QByteArray m_previous;
};

TEST_F(PreferencesTest, AStagedValueIsReadBackAndWrittenOnSynchronise) {
    const QString domain = "com.google.Chrome";
    EXPECT_FALSE(Preferences::copyValue(kKey, domain));
    Preferences::setValue(kKey, PropertyListValue(true), domain);
    EXPECT_EQ(Preferences::copyValue(kKey, domain), PropertyListValue(true)) << "staged";
    EXPECT_FALSE(QFile::exists(file(domain))) << "nothing is written before synchronising";
    ASSERT_TRUE(Preferences::synchronize(domain));
    // stored reads the file itself, so this checks what reached the disk rather than the staged
    // copy.
    EXPECT_EQ(Preferences::stored(m_root, domain),
              (PropertyListValue::Dictionary{{kKey, PropertyListValue(true)}}));

    ASSERT_TRUE(write(domain, std::nullopt));
    EXPECT_FALSE(Preferences::copyValue(kKey, domain));
    EXPECT_EQ(Preferences::stored(m_root, domain), PropertyListValue::Dictionary{})
        << "the key is removed, not set to false";
    // The domain is still listed after its only key was removed, because its file remains and
    // holds an empty dictionary.
    EXPECT_EQ(Preferences::domains(m_root), QStringList({domain}));
}

TEST_F(PreferencesTest, DomainsThatCouldNameAnotherFileAreRefused) {
    ASSERT_TRUE(QDir().mkpath(m_root + "/sim/preferences"));
    // Each name is empty, climbs out of the folder, holds a separator or a double dot, is hidden
    // or absolute, or carries an embedded NUL.
    const QStringList refused = {"",       "../escape", "a/b",    "..",
                                 "com..x", ".hidden",   "/etc/x", QString("nul") + QChar(u'\0')};
    for (const QString& domain : refused) {
        EXPECT_FALSE(Preferences::isValidDomain(domain)) << domain.toStdString();
        EXPECT_TRUE(file(domain).isEmpty());
        EXPECT_FALSE(write(domain, PropertyListValue(true))) << domain.toStdString();
        EXPECT_FALSE(Preferences::copyValue(kKey, domain));
    }
    // Nothing may have been created beside the machine folder or inside the preferences folder.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"machine"}));
    EXPECT_EQ(QDir(m_root + "/sim/preferences")
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
    // Dots, dashes, underscores and digits are accepted.
    EXPECT_TRUE(Preferences::isValidDomain("com.example.App-2_b"));
}

TEST_F(PreferencesTest, ALockedFileOrFolderIsNotWrittenAndTheStagedValueIsDropped) {
    const QString domain = "com.example.Locked";
    ASSERT_TRUE(write(domain, PropertyListValue(false)));
    const QByteArray before = testkit::contentsOf(file(domain));
    // With a read-only file, the write must fail, the file must keep its bytes, and the staged
    // true must be dropped rather than shadowing the stored false.
    ASSERT_EQ(::chmod(QFile::encodeName(file(domain)).constData(), 0444), 0);
    EXPECT_TRUE(Preferences::isLocked(m_root, domain));

    EXPECT_FALSE(write(domain, PropertyListValue(true)));
    EXPECT_EQ(testkit::contentsOf(file(domain)), before);
    EXPECT_EQ(Preferences::copyValue(kKey, domain), PropertyListValue(false))
        << "what is read is what the file holds";

    const QString other = "com.example.InLockedFolder";
    const QByteArray folder = QFile::encodeName(Preferences::folder(m_root));
    // A read-only folder blocks creating a new file. Permissions go back to 0755 before the check
    // so the temporary directory can still be removed.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    EXPECT_FALSE(write(other, PropertyListValue(true)));
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    EXPECT_FALSE(QFile::exists(file(other)));
}

TEST_F(PreferencesTest, AFileThatIsNotAPropertyListIsNeitherReadNorReplaced) {
    ASSERT_TRUE(QDir().mkpath(Preferences::folder(m_root)));
    const QString corrupt = "com.example.Corrupt";
    // A truncated property list can't be read. Writing to it must fail and leave its bytes as they
    // were.
    testkit::writeFile(file(corrupt), "<plist><dict><key>NSAppSleepDisabled</key>");
    EXPECT_FALSE(Preferences::copyValue(kKey, corrupt));
    EXPECT_FALSE(write(corrupt, PropertyListValue(true)));
    EXPECT_EQ(testkit::contentsOf(file(corrupt)), "<plist><dict><key>NSAppSleepDisabled</key>");

    const QString array = "com.example.Array";
    // A valid property list whose top level is an array rather than a dictionary is not written
    // over either.
    testkit::writeFile(file(array), "<plist><array/></plist>");
    EXPECT_FALSE(write(array, PropertyListValue(true)));

    // A FIFO in place of the file would hang a plain read; a link could lead anywhere.
    const QString fifo = "com.example.Fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(file(fifo)).constData(), 0600), 0);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(Preferences::copyValue(kKey, fifo));
    EXPECT_FALSE(write(fifo, PropertyListValue(true)));
    // Both calls must return within two seconds instead of blocking on the FIFO.
    EXPECT_LT(elapsed.elapsed(), 2000);

    QTemporaryDir elsewhere;
    testkit::writeFile(elsewhere.path() + "/target.plist",
                       "<plist><dict><key>NSAppSleepDisabled</key><true/></dict></plist>");
    const QString linked = "com.example.Link";
    // The domain's file is a symbolic link to a file outside the root. It is followed neither for
    // reading nor for writing, so the target keeps its true.
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/target.plist", file(linked)));
    EXPECT_FALSE(Preferences::copyValue(kKey, linked));
    EXPECT_FALSE(write(linked, PropertyListValue(false)));
    EXPECT_EQ(testkit::contentsOf(elsewhere.path() + "/target.plist"),
              "<plist><dict><key>NSAppSleepDisabled</key><true/></dict></plist>");
}

} // namespace
} // namespace wyndlark::platform
