/*
 * Tests UserDefaults for one domain on a simulated machine, checking it against the preference
 * file that Preferences reads directly and against changes made from outside through wyndlark-sim.
 * Writes must reach the file at once and keep their types, and every read must see the file as it
 * is now. A file that cannot be read must be named in exactly one error line, with the defaults
 * standing and the file left as it was. Each test gets a fresh machine, and m_machine is declared
 * before m_defaults, so it is built first.
 */
#include "platform/UserDefaults.h"
#include "platform/Preferences.h"
#include "support/LogCapture.h"
#include "support/SimulatedMachine.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wyndlark::platform {
namespace {

const QString kDomain = QStringLiteral("app.wyndlark.Wyndlark");

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_machine.error().isEmpty()); }

    testkit::SimulatedMachine m_machine;
    UserDefaults m_defaults{kDomain};
};

TEST_F(UserDefaultsTest, WritesReachTheFileAtOnceAndKeepTheirTypes) {
    ASSERT_TRUE(m_defaults.set("shown", true));
    ASSERT_TRUE(m_defaults.set("intent", QByteArray("{\"duration\":60}")));
    ASSERT_TRUE(m_defaults.set("count", 1));
    // The stored dictionary keeps each value's own type: a Boolean, data and an integer.
    EXPECT_EQ(Preferences::stored(m_machine.root(), kDomain),
              (PropertyListValue::Dictionary{
                  {"shown", true}, {"intent", QByteArray("{\"duration\":60}")}, {"count", 1}}));
    EXPECT_TRUE(m_defaults.boolValue("shown"));
    // The typed getters do not convert: the integer 1 reads as false, and a Boolean is no data.
    EXPECT_FALSE(m_defaults.boolValue("count")) << "a number is not a Boolean";
    EXPECT_EQ(m_defaults.data("intent"), QByteArray("{\"duration\":60}"));
    EXPECT_EQ(m_defaults.data("shown"), std::nullopt) << "a Boolean is not data";

    ASSERT_TRUE(m_defaults.remove("intent"));
    EXPECT_EQ(m_defaults.data("intent"), std::nullopt);
    EXPECT_FALSE(Preferences::stored(m_machine.root(), kDomain)->contains("intent"));
}

TEST_F(UserDefaultsTest, EveryReadSeesWhatWasWrittenFromOutside) {
    // There is no local copy to refresh: the value set by wyndlark-sim must show on the very next
    // read.
    EXPECT_FALSE(m_defaults.boolValue("setupAssistantShown"));
    EXPECT_EQ(m_machine.sim({"prefs", "set", kDomain, "setupAssistantShown", "-bool", "true"}), 0);
    EXPECT_TRUE(m_defaults.boolValue("setupAssistantShown"));
    // The seven bytes include a NUL and 0xff, and are passed as base64, so the round trip checks
    // binary data rather than text.
    EXPECT_EQ(m_machine.sim({"prefs", "set", kDomain, "blob", "-data",
                             QString::fromLatin1(QByteArray("\x00\xff held", 7).toBase64())}),
              0);
    EXPECT_EQ(m_defaults.data("blob"), QByteArray("\x00\xff held", 7));

    // Invalid base64 makes wyndlark-sim exit with 64 and leaves the stored value untouched.
    EXPECT_EQ(m_machine.sim({"prefs", "set", kDomain, "blob", "-data", "not base64!"}), 64);
    EXPECT_EQ(m_defaults.data("blob"), QByteArray("\x00\xff held", 7)) << "left as it was";
}

// What is at `path` itself, links not followed: its type and, for a regular file, its bytes.
QString whatIsAt(const QString& path) {
    // lstat reports a link as a link rather than as its target. A regular file is shown as hex
    // bytes, so any change to its contents alters the result.
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return QStringLiteral("nothing");
    }
    if (S_ISLNK(status.st_mode)) {
        return QStringLiteral("link to ") + QFile::symLinkTarget(path);
    }
    if (S_ISFIFO(status.st_mode)) {
        return QStringLiteral("fifo");
    }
    if (S_ISDIR(status.st_mode)) {
        return QStringLiteral("folder");
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QStringLiteral("file ") + QString::fromLatin1(file.readAll().toHex());
}

// A defaults file that cannot be read is passed over with one line that names it: the defaults
// stand, nothing waits on it, and it is kept as it is, whatever it is. Once it is gone the
// defaults are written and read again as usual.
TEST_F(UserDefaultsTest, AnUnreadableFileIsNamedOnceAndKeptAsItIs) {
    const QString path = Preferences::file(m_machine.root(), kDomain);
    ASSERT_TRUE(QDir().mkpath(Preferences::folder(m_machine.root())));
    // This readable list holds shown = true. Because a link to it must still read as false, the
    // link itself is refused rather than followed.
    const QString elsewhere = m_machine.root() + QStringLiteral("/elsewhere.plist");
    {
        QFile other(elsewhere);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>shown</key><true/></dict></plist>)");
    }
    const auto write = [&](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"garbage", [&] { write(QByteArray("not a list \x00\xff", 13)); }},
        {"a list that is no dictionary",
         [&] {
             write(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><true/></array></plist>)");
         }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(path)); }},
        {"a link to a readable list", [&] { ASSERT_TRUE(QFile::link(elsewhere, path)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        // Taken before the calls, so that the comparison after them shows whether anything
        // rewrote, replaced or removed what was there.
        const QString before = whatIsAt(path);
        testkit::LogCapture log;
        EXPECT_FALSE(m_defaults.boolValue("shown"));
        EXPECT_EQ(m_defaults.object("shown"), std::nullopt);
        EXPECT_FALSE(m_defaults.set("shown", true));
        EXPECT_FALSE(m_defaults.boolValue("shown"));
        // Four calls on the same unreadable file give one error line, not one per call.
        ASSERT_EQ(log.errors().size(), 1) << log.errors().join("\n").toStdString();
        EXPECT_TRUE(log.errors().front().contains(path)) << log.errors().front().toStdString();
        EXPECT_TRUE(log.infos().isEmpty());
        EXPECT_EQ(whatIsAt(path), before);

        // Unlike QFile::remove, ::remove also deletes an empty folder, so it clears every case, a
        // link or FIFO included, without touching the link's target.
        ASSERT_EQ(::remove(QFile::encodeName(path).constData()), 0);
        ASSERT_TRUE(m_defaults.set("shown", true));
        EXPECT_TRUE(m_defaults.boolValue("shown"));
        ASSERT_TRUE(QFile::remove(path));
        // Once the bad file was gone, the write and the read log nothing more.
        EXPECT_EQ(log.errors().size(), 1);
    }
}

} // namespace
} // namespace wyndlark::platform
