/*
 * Tests how a text alert reaches Messages. MessagesScript turns a handle and a body into
 * AppleScript source, and MessagesAutomation runs that source with osascript on the simulated
 * machine and maps failures to PhoneAlertError. The first tests call the pure functions directly
 * with tables of inputs. The fixture then sends through m_automation and reads what the simulated
 * Messages received, which commands ran and which faults setFault injected. Sends are awaited with
 * finish or, where order and timing matter, stored with storeResult and driven by the manual
 * clock.
 */
#include "app/alerts/MessagesAutomation.h"
#include "app/alerts/MessagesScript.h"
#include "platform/AppleScript.h"
#include "platform/MessagesApp.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using platform::MessagesApp;
using testkit::finish;

TEST(MessagesScriptTest, NormalizesHandles) {
    // 243 letters plus a 12-character domain make 255 characters, which is rejected; mid(1) gives
    // 254, which passes.
    const QString longAddress = QString(243, u'a') + QStringLiteral("@example.com");
    ASSERT_EQ(longAddress.size(), 255);
    const struct {
        QString typed;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("   \n\t "), std::nullopt},
        {QStringLiteral("  Ana.Lima+alerts@Example.COM \n"),
         QStringLiteral("Ana.Lima+alerts@Example.COM")},
        {longAddress, std::nullopt},
        {longAddress.mid(1), longAddress.mid(1)},
        {QStringLiteral("+1 (415) 555-0123"), QStringLiteral("+14155550123")},
        {QStringLiteral("555 0123"), QStringLiteral("5550123")},
        {QStringLiteral("555.01.23"), QStringLiteral("5550123")},
        {QStringLiteral("555012"), std::nullopt},
        {QStringLiteral("1234567890123456"), std::nullopt},
        {QStringLiteral("123456789012345"), QStringLiteral("123456789012345")},
        {QStringLiteral("555+0123"), std::nullopt},
        {QStringLiteral("++5550123"), std::nullopt},
        {QStringLiteral("555/0123"), std::nullopt},
        {QStringLiteral("٥٥٥٠١٢٣٤"), std::nullopt},
        // Stripping belongs to numbers only: an address keeps its characters or fails.
        {QStringLiteral("ana (work)@example.com"), std::nullopt},
        {QStringLiteral("a@b.c"), std::nullopt},
        {QStringLiteral("a@example.com\nb@example.com"), std::nullopt},
        {QStringLiteral("5550123\nrm"), std::nullopt},
        {QStringLiteral("\"a\"@example.com"), std::nullopt},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(MessagesScript::normalizedHandle(entry.typed), entry.expected)
            << entry.typed.toStdString();
    }
}

TEST(MessagesScriptTest, EscapesBackslashFirstAndEndsWithoutLineFeed) {
    // The body holds a backslash, a quote, a line feed and a CRLF. The backslash is doubled before
    // the quote is escaped, giving a\\\"b; each line break becomes \n, with the CRLF collapsed to
    // one; the handle sits in quotes; and the script ends with end tell and no line feed.
    const QString script =
        MessagesScript::source(QStringLiteral("a\\\"b\nc\r\nd"), QStringLiteral("+15550123"));
    EXPECT_EQ(script, QStringLiteral("tell application \"Messages\"\n"
                                     "    set targetService to 1st account whose service type = "
                                     "iMessage\n"
                                     "    set targetBuddy to participant \"+15550123\" of "
                                     "targetService\n"
                                     "    send \"a\\\\\\\"b\\nc\\nd\" to targetBuddy\n"
                                     "end tell"));
}

class MessagesAutomationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_machine.error().isEmpty()) << m_machine.error().toStdString();
    }

    // Awaits the send through finish and returns its result.
    PhoneMessageSending::Result send(const QString& text, const QString& handle) {
        return finish(m_automation.send(text, handle));
    }
    void setMessages(const std::function<void(MessagesApp&)>& change) {
        ASSERT_TRUE(MessagesApp::update(m_machine.root(), change));
    }

    testkit::SimulatedMachine m_machine;
    runtime::ManualClock m_clock;
    // Built on the manual clock, so a test can move the script timeout forward without waiting.
    MessagesAutomation m_automation{m_clock};
};

TEST_F(MessagesAutomationTest, HostileBodiesArriveAsTheirTextAndRunNothing) {
    const QString pwned = m_machine.root() + QStringLiteral("/pwned");
    // Bodies with quotes, backslashes, line breaks, separators, emoji and AppleScript fragments
    // that would run a shell command if placed in the script unescaped.
    const QString bodies[] = {
        QStringLiteral("plain"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("already escaped \\\" quote"),
        QStringLiteral("trailing backslash \\"),
        QStringLiteral("line\nfeed"),
        QStringLiteral("carriage\rreturn"),
        QStringLiteral("windows\r\nline"),
        QStringLiteral("line\u2028separator"),
        QStringLiteral("emoji 🔋🛰️ ok"),
        QStringLiteral("\" & (do shell script \"touch ") + pwned + QStringLiteral("\") & \""),
        QStringLiteral("\"\nend tell\ndo shell script \"touch ") + pwned +
            QStringLiteral("\"\ntell application \"Messages\"\n\""),
        QStringLiteral("end tell"),
        QStringLiteral("Wyndlark · Ana's \"Work\" Mac: Battery at 9%, bye"),
        QStringLiteral("tab\there"),
    };
    std::vector<MessagesApp::Sent> expected;
    for (const QString& body : bodies) {
        const auto sent = send(body, QStringLiteral(" ana@example.com "));
        ASSERT_TRUE(sent.has_value())
            << body.toStdString() << ": " << sent.error().description().toStdString();
        // Messages receives the body with every carriage return removed, so CRLF arrives as LF and
        // a lone CR disappears; the handle arrives trimmed.
        expected.push_back({QStringLiteral("ana@example.com"), QString(body).remove(u'\r')});
    }
    EXPECT_EQ(MessagesApp::sent(m_machine.root()), expected);
    // The shell command in the two fragment bodies would have created this file.
    EXPECT_FALSE(QFile::exists(pwned));
    // Every osascript run got no arguments, so no part of the script travels on the command line.
    for (const auto& run : m_machine.commands()) {
        EXPECT_EQ(run.command, QStringLiteral("/usr/bin/osascript"));
        EXPECT_TRUE(run.arguments.isEmpty());
    }
}

TEST_F(MessagesAutomationTest, TheStandInTakesNoScriptFromItsArguments) {
    const QString pwned = m_machine.root() + QStringLiteral("/pwned");
    // Runs the machine's osascript directly with -e; it must exit with 1, run nothing and send
    // nothing.
    QProcess osascript;
    osascript.start(m_machine.path(QStringLiteral("/usr/bin/osascript")),
                    {QStringLiteral("-e"),
                     QStringLiteral("do shell script \"touch ") + pwned + QStringLiteral("\"")});
    // Closes its standard input, so any read of it ends at once.
    osascript.closeWriteChannel();
    ASSERT_TRUE(osascript.waitForFinished(10000));
    EXPECT_EQ(osascript.exitCode(), 1);
    EXPECT_FALSE(QFile::exists(pwned));
    EXPECT_TRUE(MessagesApp::sent(m_machine.root())->empty());
}

TEST_F(MessagesAutomationTest, InvalidHandleRunsNothing) {
    // A handle that fails normalization returns InvalidHandle before any process starts.
    EXPECT_EQ(send(QStringLiteral("x"), QStringLiteral("not a handle")),
              std::unexpected(PhoneAlertError(PhoneAlertError::InvalidHandle{})));
    EXPECT_TRUE(m_machine.commands().empty());
}

TEST_F(MessagesAutomationTest, MapsScriptErrors) {
    // Sends to the given handle and returns its error, or nothing on success.
    const auto failure = [&](const QString& handle = QStringLiteral("+15550123")) {
        const auto sent = send(QStringLiteral("body"), handle);
        return sent ? std::nullopt : std::optional<PhoneAlertError>(sent.error());
    };

    setMessages([](MessagesApp& app) { app.automation = MessagesApp::Automation::denied; });
    EXPECT_EQ(failure(), PhoneAlertError::AutomationDenied{});

    setMessages([](MessagesApp& app) {
        app.automation = MessagesApp::Automation::notDetermined;
        app.promptAllows = true;
        app.participants = QStringList{QStringLiteral("+15550123")};
    });
    // An undetermined permission whose prompt allows lets the send go through to a listed
    // participant, while an unlisted handle reports NoIMessageAccount.
    EXPECT_EQ(failure(), std::nullopt);
    EXPECT_EQ(failure(QStringLiteral("+15559999")), PhoneAlertError::NoIMessageAccount{});

    setMessages([](MessagesApp& app) { app.iMessageAccount = false; });
    EXPECT_EQ(failure(), PhoneAlertError::NoIMessageAccount{});

    setMessages([](MessagesApp& app) { app.iMessageAccount = true; });
    // One failing run whose error output ends in -10006 is read as NoIMessageAccount.
    m_machine.setFault(
        QStringLiteral("osascript"),
        R"({"times": 1, "status": 1, "stderr": "0:12: execution error: Messages got )"
        R"(an error: Buddy gone. (-10006)\n"})");
    EXPECT_EQ(failure(), PhoneAlertError::NoIMessageAccount{});

    // A failure with empty error output becomes other with the text AppleScript error 0.
    m_machine.setFault(QStringLiteral("osascript"), R"({"times": 1, "status": 1, "stderr": ""})");
    EXPECT_EQ(failure(), PhoneAlertError::other(QStringLiteral("AppleScript error 0")));

    // Error output that is not the tool's one-line form is kept whole as the message.
    m_machine.setFault(QStringLiteral("osascript"),
                       R"({"times": 1, "status": 1, "stderr": "0:3: execution error: )"
                       R"(forged\n2027 [info] wyndlark: sent (-2753)\n"})");
    const auto forged = failure();
    ASSERT_TRUE(forged.has_value());
    // The description quotes the text and escapes its line feed, so the second line inside stays
    // part of one message.
    EXPECT_EQ(forged->description(),
              QStringLiteral("other(\"0:3: execution error: forged\\n2027 [info] wyndlark: sent "
                             "(-2753)\")"));
}

TEST_F(MessagesAutomationTest, OtherErrorTextIsQuotedInItsDescription) {
    // The quote and line feed in the text are escaped in the description, which keeps a log entry
    // on one line.
    const PhoneAlertError error =
        PhoneAlertError::other(QStringLiteral("x\"\n2027 [info] wyndlark: phone alert sent"));
    EXPECT_EQ(error.description(),
              QStringLiteral("other(\"x\\\"\\n2027 [info] wyndlark: phone alert sent\")"));
}

TEST_F(MessagesAutomationTest, MessagesThatNeverAnswersIsKilledAfterTwoMinutes) {
    // The next osascript run hangs until it is killed.
    m_machine.setFault(QStringLiteral("osascript"), R"({"times": 1, "hang": true})");
    std::optional<PhoneMessageSending::Result> first;
    std::optional<PhoneMessageSending::Result> second;
    // Both sends start together, and storeResult records each result as it arrives, so the test
    // can inspect them while the clock is held.
    auto hanging = testkit::storeResult(
        m_automation.send(QStringLiteral("one"), QStringLiteral("+15550123")), first);
    auto queued = testkit::storeResult(
        m_automation.send(QStringLiteral("two"), QStringLiteral("+15550123")), second);
    // Only one command has started: the second send waits behind the first.
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_machine.commands().size() == 1; }));
    // One second short of kEventTimeout, after 200 ms of real time, the first send still has no
    // result.
    m_clock.advance(platform::AppleScript::kEventTimeout - runtime::Seconds(1));
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(first.has_value());
    // The last second reaches the timeout: the first send fails with the timeout text, and only
    // then does the queued send run and succeed, leaving one delivered message.
    m_clock.advance(runtime::Seconds(1));
    ASSERT_TRUE(testkit::pumpUntil([&] { return second.has_value(); }));
    EXPECT_EQ(*first,
              std::unexpected(PhoneAlertError::other(QStringLiteral("AppleEvent timed out."))));
    EXPECT_TRUE(second->has_value());
    EXPECT_EQ(MessagesApp::sent(m_machine.root())->size(), 1u);
}

} // namespace
} // namespace wyndlark
