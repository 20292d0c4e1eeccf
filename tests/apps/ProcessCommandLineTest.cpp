/*
 * Tests ProcessCommandLine, which reads a process's NUL-separated argument vector from a cmdline
 * file under a proc root and quotes words back into shell text. The quoting test feeds shellQuoted
 * output back through ChromiumFlags::tokenize to show that the two agree on awkward words. The
 * read tests cover a live shell, a process that has exited, a read that blocks until its timeout
 * fires on a ManualClock, and files that are a FIFO or not UTF-8.
 */
#include "app/apps/ProcessCommandLine.h"
#include "app/apps/ChromiumFlags.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/Files.h"
#include "support/HeldRead.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;

// Quotes, backslashes, whitespace, control characters, shell metacharacters, an empty word and
// non-ASCII text. The first two words are also the profile arguments preservedArgs must keep.
const QStringList kHostile = {
    "--profile-directory=Profile 1",
    "--user-data-dir=/Users/me/Library/Application Support/Google/Chrome",
    "it's",
    R"("double")",
    R"(back\slash\)",
    "line\nnext",
    "tab\there",
    "",
    "   ",
    "$HOME `id` ;|&><*?",
    "'",
    "cr\r",
    "ünïcødé",
    "=",
};

TEST(ProcessCommandLineTest, QuotedWordsTokenizeBackUnchanged) {
    EXPECT_EQ(ChromiumFlags::tokenize(ProcessCommandLine::shellQuoted(kHostile)), kHostile);
    EXPECT_EQ(ProcessCommandLine::shellQuoted({"/Applications/Chrome", "--flag=a,b:c"}),
              "/Applications/Chrome --flag=a,b:c")
        << "plain words stay as they are";
    // Words that need quoting are wrapped in single quotes. An embedded single quote closes the
    // quote, is escaped, and reopens it.
    EXPECT_EQ(ProcessCommandLine::shellQuoted({"a b", "it's"}), R"('a b' 'it'\''s')");
}

TEST(ProcessCommandLineTest, SplitsTheArgumentVectorAndRefusesWhatIsNotUtf8) {
    // The final NUL ends the last word rather than starting a new one, so the two trailing NULs
    // yield one empty word, not two.
    EXPECT_EQ(ProcessCommandLine::words(QByteArray("a\0b c\0\0", 7)),
              QStringList({"a", "b c", ""}));
    EXPECT_EQ(ProcessCommandLine::words(""), QStringList());
    // One word that is not UTF-8 rejects the whole vector, rather than returning a lossy string.
    EXPECT_EQ(ProcessCommandLine::words(QByteArray("a\0\xff\0", 4)), std::nullopt);
}

// The proc root can point at a temporary directory, so the tests can plant files the real /proc
// never holds.
std::expected<QString, BrowserProcessError> readOf(qint32 pid, runtime::Clock& clock,
                                                   const QString& procRoot = "/proc") {
    return testkit::finish(ProcessCommandLine::read(pid, clock, 5s, procRoot));
}

TEST(ProcessCommandLineTest, ReadsTheExactArgumentsOfARealProcess) {
    QProcess process;
    // A trailing command keeps the shell from replacing itself with sleep.
    const QStringList args = QStringList{"-c", "sleep 30; true", "fake-browser"} + kHostile;
    process.start("/bin/sh", args);
    ASSERT_TRUE(process.waitForStarted());
    runtime::ManualClock clock;
    const auto read = readOf(static_cast<qint32>(process.processId()), clock);
    ASSERT_TRUE(read) << read.error().detail.toStdString();
    // Read back, the first word is the shell's path and every following argument returns byte for
    // byte, hostile words included.
    EXPECT_EQ(ChromiumFlags::tokenize(*read), QStringList{"/bin/sh"} + args);
    EXPECT_EQ(ChromiumFlags::preservedArgs(*read), kHostile.mid(0, 2));
    process.kill();
    process.waitForFinished();

    // An exited process reads as an empty string, not as an error.
    EXPECT_EQ(readOf(static_cast<qint32>(process.processId()), clock), QString())
        << "a process that has gone has no arguments";
}

TEST(ProcessCommandLineTest, AReadThatHangsFailsAtItsTimeout) {
    runtime::ManualClock clock;
    testkit::HeldRead held;
    std::optional<std::expected<QString, BrowserProcessError>> result;
    // held.reader() takes the place of the file read and blocks until released, counting how many
    // times it was entered.
    auto reading = testkit::storeResult(
        ProcessCommandLine::read(4242, clock, 5s, "/proc", held.reader()), result);
    ASSERT_TRUE(testkit::pumpUntil([&] { return held.entered() == 1; }));
    // Pumping events for 50 ms of real time without advancing the clock shows that only the clock
    // ends the wait.
    testkit::pumpUntil([] { return false; }, 50ms);
    EXPECT_FALSE(result) << "the read blocks";
    clock.advance(5s);
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().detail, "/proc/4242/cmdline could not be read within 5 s");
    // Releasing the worker after the timeout must not overwrite the error already delivered.
    held.release();
    testkit::pumpUntil([] { return false; }, 50ms);
    EXPECT_FALSE(*result) << "the late answer of the released worker is dropped";
}

TEST(ProcessCommandLineTest, RefusesWhatIsNotAReadableArgumentVector) {
    // Serves as the proc root, so cmdline can be something other than a regular file.
    QTemporaryDir proc;
    runtime::ManualClock clock;
    // A FIFO in the file's place is refused at once: opening it for reading would wait for a
    // writer that never comes.
    ASSERT_TRUE(QDir().mkpath(proc.path() + "/4242"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(proc.path() + "/4242/cmdline").constData(), 0600), 0);
    const auto fifo = readOf(4242, clock, proc.path());
    ASSERT_FALSE(fifo);
    // Only the prefix is fixed; the rest of the detail is the operating system's reason.
    EXPECT_TRUE(fifo.error().detail.startsWith("could not read " + proc.path() + "/4242/cmdline: "))
        << fifo.error().detail.toStdString();

    ASSERT_TRUE(QDir().mkpath(proc.path() + "/77"));
    // The second word is not valid UTF-8, so the read fails with a detail naming the pid.
    testkit::writeFile(proc.path() + "/77/cmdline", QByteArray("chrome\0\xc3\x28\0", 10));
    EXPECT_EQ(readOf(77, clock, proc.path()).error().detail,
              "the arguments of pid 77 are not valid UTF-8");
}

} // namespace
} // namespace wyndlark
