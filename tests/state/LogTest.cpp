/*
 * Checks the application log end to end. Log::info and Log::error each record one entry in the
 * unified log through a recording sink, and each also appends one timestamped line to wyndlark.log
 * in the logs folder. LogFile::append takes its time as an argument and writes only the file. The
 * fixture swaps HOME, WYNDLARK_HOME and the unified-log sink in SetUp and puts all three back in
 * TearDown, so each test starts with a scratch home and an empty sink. The tests cover the line
 * format, escaping of control characters, the fallback folder, reporting a file that cannot be
 * made, and rotation past one mebibyte.
 */
#include "runtime/Log.h"
#include "app/state/LogFile.h"
#include "platform/UnifiedLog.h"
#include "support/Files.h"

#include "wyndlark/BuildConfig.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace wyndlark {
namespace {

using testkit::contentsOf;
using testkit::modeOf;

// Gives each test its own HOME and WYNDLARK_HOME and records the unified log.
class LogTest : public ::testing::Test {
protected:
    // qgetenv gives an empty array both for an unset and for an empty variable, so
    // m_hadWyndlarkHome records which it was and TearDown can unset the variable instead of
    // leaving an empty one behind.
    void SetUp() override {
        m_savedHome = qgetenv("HOME");
        m_savedWyndlarkHome = qgetenv("WYNDLARK_HOME");
        m_hadWyndlarkHome = qEnvironmentVariableIsSet("WYNDLARK_HOME");
        // HOME points inside the temporary directory, but the home folder itself is not created,
        // so the fallback test relies on the log write making Library/Logs/Wyndlark beneath it.
        qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
        qunsetenv("WYNDLARK_HOME");
        // setSink returns the sink that was installed before, kept so TearDown can put it back;
        // until then every unified-log write in the test lands in m_sink.
        m_previousSink = platform::UnifiedLog::setSink(m_sink);
    }
    void TearDown() override {
        platform::UnifiedLog::setSink(m_previousSink);
        qputenv("HOME", m_savedHome);
        if (m_hadWyndlarkHome) {
            qputenv("WYNDLARK_HOME", m_savedWyndlarkHome);
        } else {
            qunsetenv("WYNDLARK_HOME");
        }
    }

    // The WYNDLARK_HOME used by most tests; nothing creates it unless a test does, so the first
    // log write has to make h/Logs itself.
    QString h() const { return m_dir.filePath(QStringLiteral("h")); }

    QTemporaryDir m_dir;
    // Shared with UnifiedLog while installed; entries() and messages() read back what each write
    // recorded, in order.
    std::shared_ptr<platform::RecordingLogSink> m_sink =
        std::make_shared<platform::RecordingLogSink>();

private:
    QByteArray m_savedHome;
    QByteArray m_savedWyndlarkHome;
    bool m_hadWyndlarkHome = false;
    std::shared_ptr<platform::UnifiedLogSink> m_previousSink;
};

TEST_F(LogTest, InfoGoesToTheUnifiedLogAndToAnOwnerOnlyFileUnderWyndlarkHome) {
    // With WYNDLARK_HOME set, the file goes in its Logs subfolder and not under the user's
    // Library.
    qputenv("WYNDLARK_HOME", QFile::encodeName(h()));
    Log::info(QStringLiteral("session started"));

    const QString file = h() + QStringLiteral("/Logs/wyndlark.log");
    const QString line = QString::fromUtf8(contentsOf(file));
    // A whole-second UTC timestamp, the level in brackets, the program name, the message and
    // exactly one newline; the anchors reject any second line.
    const QRegularExpression shape(QStringLiteral(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ \[info\] wyndlark: session started\n$)"));
    EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
    // Only the owner may read the file (0600) or list its folder (0700).
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(h() + QStringLiteral("/Logs")), 0700u);

    const auto entries = m_sink->entries();
    ASSERT_EQ(entries.size(), 1u);
    // Log::info records under the build's bundle identifier with category core, and marks the
    // message private.
    EXPECT_EQ(entries[0].subsystem, QString::fromUtf8(build::kBundleIdentifier));
    EXPECT_EQ(entries[0].category, "core");
    EXPECT_EQ(entries[0].level, LogLevel::info);
    EXPECT_EQ(entries[0].message, "session started");
    EXPECT_EQ(entries[0].privacy, platform::LogPrivacy::privateText);
}

TEST_F(LogTest, LineIsTimeLevelAndMessageWithItsControlCharactersShown) {
    // Paths is built from a private environment holding only WYNDLARK_HOME, so LogFile::append
    // writes under h without reading the process environment.
    const Paths paths = Paths::fromEnvironment([&] {
        QProcessEnvironment env;
        env.insert(QStringLiteral("WYNDLARK_HOME"), h());
        return env;
    }());
    // 2027-01-15T08:00:00Z and a fraction that the line drops.
    LogFile::append(LogLevel::error, QStringLiteral("first\nsecond"), paths,
                    runtime::wallTime(1800000000.75));
    // The tab is kept as it is, while the newline in the first message becomes a backslash and n,
    // so each call still yields exactly one line.
    LogFile::append(LogLevel::info, QStringLiteral("third\tcolumn"), paths,
                    runtime::wallTime(1800000001.0));

    EXPECT_EQ(contentsOf(paths.logs + QStringLiteral("/wyndlark.log")),
              "2027-01-15T08:00:00Z [error] wyndlark: first\\nsecond\n"
              "2027-01-15T08:00:01Z [info] wyndlark: third\tcolumn\n");
    // LogFile::append writes only the file; no unified-log entry comes from it.
    EXPECT_TRUE(m_sink->entries().empty());
}

// A name from outside that holds a line break must not write a line that passes for our own, in
// the file or in the unified log; our own texts are left as they are.
TEST_F(LogTest, ANameFromOutsideCannotForgeALine) {
    qputenv("WYNDLARK_HOME", QFile::encodeName(h()));
    const QString forged = QStringLiteral("freeze: pid 4242 of Editor\nreconcile: session valid "
                                          "until 2099\r\x1b[1A is already stopped, not ours; "
                                          "skipped");
    const QString shown = QStringLiteral("freeze: pid 4242 of Editor\\nreconcile: session valid "
                                         "until 2099\\r\\u001b[1A is already stopped, not "
                                         "ours; skipped");
    Log::info(forged);
    // Our own message has a curly quote and a tab, both kept unchanged in the file and in the
    // unified log.
    Log::error(QStringLiteral("session started: ’tab’\there"));

    // A line break that slipped through unescaped would give three lines here instead of two.
    const QStringList lines =
        QString::fromUtf8(contentsOf(h() + QStringLiteral("/Logs/wyndlark.log")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" [info] wyndlark: ") + shown))
        << lines[0].toStdString();
    EXPECT_TRUE(
        lines[1].endsWith(QStringLiteral(" [error] wyndlark: session started: ’tab’\there")))
        << lines[1].toStdString();
    // The unified log receives the same escaped text as the file.
    EXPECT_EQ(m_sink->messages(),
              (std::vector<QString>{shown, QStringLiteral("session started: ’tab’\there")}));

    // Whoever writes to the unified log directly (the helper daemon does) is held to it too.
    platform::UnifiedLog::write({QStringLiteral("helper"), QStringLiteral("helper"), LogLevel::info,
                                 forged, platform::LogPrivacy::publicText});
    // A publicText entry written straight to UnifiedLog is escaped the same way as one from Log.
    EXPECT_EQ(m_sink->messages().back(), shown);
}

TEST_F(LogTest, WithoutWyndlarkHomeLinesGoToTheUsersLibrary) {
    // HOME points at the scratch home, so the fallback is its Library/Logs/Wyndlark.
    const QString file = m_dir.filePath(QStringLiteral("home/Library/Logs/Wyndlark/wyndlark.log"));
    Log::info(QStringLiteral("unset"));
    // An empty WYNDLARK_HOME counts as unset, so this second line goes to the same file.
    qputenv("WYNDLARK_HOME", QByteArray());
    Log::error(QStringLiteral("empty"));

    const QByteArray lines = contentsOf(file);
    EXPECT_TRUE(lines.contains("[info] wyndlark: unset\n")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("[error] wyndlark: empty\n")) << lines.toStdString();
    EXPECT_EQ(lines.count('\n'), 2);
}

TEST_F(LogTest, AFileThatCannotBeWrittenIsReportedToTheUnifiedLogOnly) {
    // The logs directory would have to be created under a file.
    QFile blocker(h());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("WYNDLARK_HOME", QFile::encodeName(h()));

    Log::info(QStringLiteral("lost"));

    const auto entries = m_sink->entries();
    // The message still reaches the unified log first, then one error entry says why the file
    // could not be written.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "lost");
    EXPECT_EQ(entries[1].level, LogLevel::error);
    EXPECT_EQ(entries[1].privacy, platform::LogPrivacy::privateText);
    // Creating the folders stops at h, which exists as a file, so the error names h with the text
    // for EEXIST.
    EXPECT_EQ(entries[1].message,
              "wyndlark.log: could not create directory " + h() + ": File exists");
}

TEST_F(LogTest, AMessagePastOneMebibyteStartsAFreshFile) {
    qputenv("WYNDLARK_HOME", QFile::encodeName(h()));
    const QString file = h() + QStringLiteral("/Logs/wyndlark.log");
    ASSERT_TRUE(QDir().mkpath(h() + QStringLiteral("/Logs")));
    // Exactly 1048576 bytes, which is at the cap but not past it.
    const QByteArray full(1048576, 'a');
    {
        QFile existing(file);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write(full);
    }

    // A file at exactly the cap is kept, and this line takes it past.
    Log::info(QStringLiteral("at the cap"));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".1")));
    // The file is now over the cap, so it moves to wyndlark.log.1 first and this line starts a new
    // file, created 0600.
    Log::info(QStringLiteral("past the cap"));

    EXPECT_TRUE(contentsOf(file + QStringLiteral(".1")).startsWith(full));
    EXPECT_TRUE(contentsOf(file + QStringLiteral(".1")).endsWith("wyndlark: at the cap\n"));
    const QByteArray fresh = contentsOf(file);
    EXPECT_TRUE(fresh.endsWith("[info] wyndlark: past the cap\n")) << fresh.toStdString();
    EXPECT_EQ(fresh.count('\n'), 1);
    EXPECT_EQ(modeOf(file), 0600u);
}

} // namespace
} // namespace wyndlark
