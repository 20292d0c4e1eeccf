/*
 * Checks the phone alerts settings section and the PhoneAlertsModel behind it. A table test covers
 * the model's pure functions: status line, Automation help and whether a test send is allowed. The
 * fixture wires the section to a manager fixture, a ConfigEditor and PhoneAlerts with a fake
 * message sender and a manual clock. Its Automation check runs on a worker and blocks on a
 * semaphore until the test supplies an answer, recording the thread, the prompt flag and a call
 * count. The tests find widgets by type or exact text, click them and pump the event loop until
 * the model or the widgets reach the expected state.
 */
#include "app/ui/settings/PhoneAlertsSection.h"
#include "app/alerts/PhoneAlerts.h"
#include "app/ui/components/LimeSwitch.h"
#include "app/ui/settings/ConfigEditor.h"
#include "app/ui/settings/SettingsNotice.h"
#include "platform/OpenedURLs.h"
#include "support/EventLoop.h"
#include "support/FakeMessageSender.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"
#include "support/ui/ManagerFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <semaphore>

namespace wyndlark::ui {
namespace {

using Status = std::optional<PhoneAlertStatus>;

// Wraps an error in the Failed alternative of PhoneAlertStatus so table rows and sender failures
// read briefly.
PhoneAlertStatus failed(PhoneAlertError error) {
    return PhoneAlertStatus::Failed{std::move(error)};
}

// Each row fixes status, handle and Automation state: help shows for a denied Automation state or
// a send that failed with AutomationDenied (even with Automation granted), and sending is refused
// for a blank or malformed handle and while a send is under way.
TEST(PhoneAlertsModelTest, StatusLinesHelpAndTheTestButton) {
    const Status denied = failed(PhoneAlertError::AutomationDenied{});
    const struct {
        Status status;
        QString handle;
        std::optional<AutomationStatus> automation;
        QString line;
        bool help;
        bool canSend;
    } cases[] = {
        {std::nullopt, "", std::nullopt, "Test it before you rely on it.", false, false},
        {std::nullopt, "ana@example.com", std::nullopt, "Test it before you rely on it.", false,
         true},
        {std::nullopt, "ana@", std::nullopt, "That is not an email or a phone number.", false,
         false},
        // Not empty, yet only spaces: not an address either.
        {std::nullopt, "  ", std::nullopt, "That is not an email or a phone number.", false, false},
        {std::nullopt, "+1 (415) 555-0123", AutomationStatus::denied,
         "Test it before you rely on it.", true, true},
        {failed(PhoneAlertError::InvalidHandle{}), "ana@example.com", AutomationStatus::granted,
         "That is not an email or a phone number.", false, true},
        {denied, "ana@example.com", std::nullopt,
         "Not sent: Wyndlark is not allowed to control Messages.", true, true},
        {denied, "ana@example.com", AutomationStatus::granted,
         "Not sent: Wyndlark is not allowed to control Messages.", true, true},
        {failed(PhoneAlertError::NoIMessageAccount{}), "ana@example.com", std::nullopt,
         "Not sent: Messages has no iMessage account for that address.", false, true},
        {failed(PhoneAlertError::other("osascript exited with 1")), "ana@example.com",
         AutomationStatus::notDetermined, "Not sent. The details are in the log.", false, true},
        {PhoneAlertStatus::Sending{}, "ana@example.com", std::nullopt, "Sending\u2026", false,
         false},
        {PhoneAlertStatus::Sent{}, "nobody", AutomationStatus::unknown,
         "Test sent. Check your iPhone.", false, false},
    };
    // The trace tags any failure with the expected line and the handle, since several rows share a
    // line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString() + " / " + c.handle.toStdString());
        EXPECT_EQ(PhoneAlertsModel::statusLine(c.status, c.handle), c.line);
        EXPECT_EQ(PhoneAlertsModel::showsAutomationHelp(c.automation, c.status), c.help);
        EXPECT_EQ(PhoneAlertsModel::canSendTest(c.handle, c.status), c.canSend);
    }
}

// The section over a session manager with its own home, phone alerts whose sender the test
// holds, and an Automation check that blocks on a worker until the test lets it answer.
class PhoneAlertsSectionTest : public ::testing::Test {
protected:
    // The model reads m_detected through a lambda at each call, so a test can change the
    // suggestion between shows; its Automation check lambda runs on a worker thread.
    PhoneAlertsSectionTest() {
        m_section = std::make_unique<PhoneAlertsSection>(
            *m_fixture.manager,
            std::make_unique<PhoneAlertsModel>(
                m_editor, &m_alerts, [this] { return m_detected; },
                [this](bool ask) {
                    // Recorded before blocking, so a test can assert the check never ran on the
                    // GUI thread.
                    m_askedOnMain = QThread::currentThread() == qApp->thread();
                    m_asked = ask;
                    ++m_checks;
                    // Blocks this worker until answerAutomation or the destructor adds a permit;
                    // the window keeps running meanwhile.
                    m_release.acquire();
                    return m_answer;
                }),
            false);
    }
    // Eight permits exceed the at most three checks any test here starts, so every blocked worker
    // returns before m_answer and the semaphore are destroyed; drain then waits for those workers.
    ~PhoneAlertsSectionTest() override {
        // A check still blocked must not outlive its answer.
        m_release.release(8);
        runtime::WorkerCount::drain(5000);
    }
    // The fixture is only usable if the simulated machine came up without an error.
    void SetUp() override { ASSERT_TRUE(m_machine.error().isEmpty()); }

    // Both accessors take the first child of their type, so the section is expected to hold one
    // address field and one switch.
    QLineEdit& address() { return *m_section->findChild<QLineEdit*>(); }
    LimeSwitch& toggle() { return *m_section->findChild<LimeSwitch*>(); }
    // Matches the exact title; on a miss it records a failure and returns some other push button
    // so the test can go on.
    QPushButton& button(const QString& title) {
        for (QPushButton* button : m_section->findChildren<QPushButton*>()) {
            if (button->text() == title) {
                return *button;
            }
        }
        ADD_FAILURE() << "no button " << title.toStdString();
        return *m_section->findChild<QPushButton*>();
    }
    // Only the first label with that text counts; false when no label has it, and otherwise true
    // only if it is visible within the section.
    bool shows(const QString& text) {
        for (QLabel* label : m_section->findChildren<QLabel*>()) {
            if (label->text() == text) {
                return label->isVisibleTo(m_section.get());
            }
        }
        return false;
    }
    // The help counts as shown only when both the settings button and the SettingsNotice are
    // visible.
    bool helpShows() {
        return button("Open Automation settings").isVisibleTo(m_section.get()) &&
               m_section->findChild<SettingsNotice*>()->isVisibleTo(m_section.get());
    }
    // The answer is written before the permit is released, so the worker that acquires it reads
    // the new value.
    void answerAutomation(AutomationStatus answer) {
        m_answer = answer;
        m_release.release();
    }

    testkit::SimulatedMachine m_machine;
    testkit::ManagerFixture m_fixture;
    ConfigEditor m_editor{*m_fixture.manager, *m_fixture.configFile};
    testkit::FakeMessageSender m_sender;
    runtime::ManualClock m_clock;
    // PhoneAlerts reads the configuration through the manager at each call, so edits through
    // m_editor reach it; the sender is the fake the tests hold and drive.
    PhoneAlerts m_alerts{[this] { return m_fixture.manager->config(); },
                         m_sender,
                         [] { return true; },
                         [] { return true; },
                         m_clock,
                         [] { return QStringLiteral("Ana's Mac"); }};
    std::optional<QString> m_detected = QStringLiteral("ana@icloud.com");
    // Starts at zero permits, so every Automation check blocks until the test answers.
    std::counting_semaphore<64> m_release{0};
    AutomationStatus m_answer = AutomationStatus::granted;
    // Starts true, so a check that never runs cannot pass the off-main-thread expectation.
    std::atomic<bool> m_askedOnMain = true;
    std::atomic<bool> m_asked = false;
    std::atomic<int> m_checks = 0;
    std::unique_ptr<PhoneAlertsSection> m_section;
};

TEST_F(PhoneAlertsSectionTest, SwitchingOnFillsABlankAddressThenAsksForAutomationOffTheMainThread) {
    // Only spaces and a tab count as blank, so switching on replaces the address with the detected
    // one.
    m_editor.set(&Config::phoneAlertHandle, QStringLiteral(" \t "));
    m_section->show();
    toggle().click();
    EXPECT_EQ(m_fixture.savedConfig()->phoneAlertsEnabled, true);
    EXPECT_EQ(m_fixture.savedConfig()->phoneAlertHandle, "ana@icloud.com");
    EXPECT_EQ(address().text(), "ana@icloud.com");

    // The check blocks; the window goes on.
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_checks == 1; }));
    // A condition that is never true just pumps events for 50 ms, showing the window stays
    // responsive while the answer is still unknown.
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(m_section->model().automation(), std::nullopt);
    answerAutomation(AutomationStatus::denied);
    ASSERT_TRUE(testkit::pumpUntil(
        [&] { return m_section->model().automation() == AutomationStatus::denied; }));
    EXPECT_FALSE(m_askedOnMain);
    EXPECT_TRUE(m_asked) << "the prompt is allowed";
    EXPECT_TRUE(helpShows());
    button("Open Automation settings").click();
    // The click is seen through the URLs the simulated machine recorded under its root.
    EXPECT_EQ(platform::OpenedURLs::all(m_machine.root()),
              QStringList{AutomationPermission::settingsUrl()});

    // Off forgets the answer; on again keeps the address and asks again.
    toggle().click();
    EXPECT_EQ(m_section->model().automation(), std::nullopt);
    EXPECT_FALSE(helpShows());
    // A non-blank address is kept when switching on again instead of being replaced by the
    // suggestion.
    m_editor.set(&Config::phoneAlertHandle, QStringLiteral("me@example.com"));
    toggle().click();
    EXPECT_EQ(m_fixture.savedConfig()->phoneAlertHandle, "me@example.com");
    // The permit may be released before the second check reaches acquire; the semaphore holds it
    // until then.
    answerAutomation(AutomationStatus::granted);
    ASSERT_TRUE(testkit::pumpUntil(
        [&] { return m_section->model().automation() == AutomationStatus::granted; }));
    EXPECT_EQ(m_checks, 2);
}

TEST_F(PhoneAlertsSectionTest, EveryKeystrokeIsSavedAsTypedAndDecidesTheTestButton) {
    m_section->show();
    address().setFocus();
    // The leading space is part of the typed text and is saved with it; " ana@" is no address, so
    // the send button is off.
    QTest::keyClicks(&address(), " ana@");
    EXPECT_EQ(m_fixture.savedConfig()->phoneAlertHandle, " ana@");
    EXPECT_FALSE(button("Send test").isEnabled());
    EXPECT_TRUE(shows("That is not an email or a phone number."));
    QTest::keyClicks(&address(), "example.com ");
    // Surrounding spaces do not stop the address from counting as valid, yet the saved text keeps
    // them.
    EXPECT_EQ(m_fixture.savedConfig()->phoneAlertHandle, " ana@example.com ")
        << "stored exactly as typed";
    EXPECT_TRUE(button("Send test").isEnabled());
    EXPECT_TRUE(shows("Test it before you rely on it."));
}

TEST_F(PhoneAlertsSectionTest, TheSuggestionShowsOnlyForABlankAddressAndIsReadAtEachShow) {
    // With nothing detected, the suggestion button stays hidden.
    m_detected = std::nullopt;
    m_section->show();
    EXPECT_FALSE(button("Use this address").isVisibleTo(m_section.get()));

    // Hiding and showing again re-reads m_detected, so the suggestion appears without the section
    // being rebuilt.
    m_section->hide();
    m_detected = QStringLiteral("ana@icloud.com");
    m_section->show();
    EXPECT_TRUE(shows("Your Apple ID: ana@icloud.com"));
    button("Use this address").click();
    EXPECT_EQ(m_fixture.savedConfig()->phoneAlertHandle, "ana@icloud.com");
    EXPECT_FALSE(button("Use this address").isVisibleTo(m_section.get()));

    // Blanking the address through the editor brings the suggestion back while the section stays
    // shown.
    m_editor.set(&Config::phoneAlertHandle, QStringLiteral(" "));
    EXPECT_TRUE(button("Use this address").isVisibleTo(m_section.get()));
    EXPECT_EQ(m_checks, 0) << "filling the address asks nothing";
}

// The help follows the problem of the last test: a refused test shows it; once the person has
// allowed Automation, a test that fails for another reason (no iMessage account) reads the refusal
// again, without a prompt, and the help goes with it. Switching off forgets it all.
TEST_F(PhoneAlertsSectionTest, TheAutomationHelpFollowsTheProblemOfTheLastTest) {
    m_editor.set(&Config::phoneAlertHandle, QStringLiteral("ana@example.com"));
    m_section->show();
    // While hold is set, the fake sender keeps each send until releaseOne, so the Sending state
    // can be seen.
    m_sender.hold = true;
    button("Send test").click();
    ASSERT_TRUE(testkit::pumpUntil([&] { return shows("Sending\u2026"); }));
    EXPECT_FALSE(button("Send test").isEnabled()) << "one send at a time";
    // The failure is set before the held send is released, so that send ends with the refusal.
    m_sender.failures = {PhoneAlertError::AutomationDenied{}};
    m_sender.releaseOne();
    ASSERT_TRUE(testkit::pumpUntil(
        [&] { return m_section->model().automation() == AutomationStatus::denied; }));
    EXPECT_TRUE(shows("Not sent: Wyndlark is not allowed to control Messages."));
    EXPECT_TRUE(helpShows());
    EXPECT_EQ(m_checks, 0) << "the refusal is the test's own answer";

    // This failure is not a refusal, so the model runs an Automation check without a prompt to
    // learn whether the earlier refusal still holds.
    m_sender.failures = {PhoneAlertError::NoIMessageAccount{}};
    button("Send test").click();
    // The second send is only released once the fake sender holds it.
    ASSERT_TRUE(testkit::pumpUntil([&] { return !m_sender.held.empty(); }));
    m_sender.releaseOne();
    ASSERT_TRUE(testkit::pumpUntil(
        [&] { return shows("Not sent: Messages has no iMessage account for that address."); }));
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_checks == 1; }));
    EXPECT_FALSE(m_asked) << "no prompt";
    answerAutomation(AutomationStatus::granted);
    ASSERT_TRUE(testkit::pumpUntil([&] { return !helpShows(); }));
    EXPECT_EQ(m_section->model().automation(), AutomationStatus::granted);
    ASSERT_EQ(m_sender.calls.size(), 2u);
    EXPECT_EQ(m_sender.calls[1].handle, "ana@example.com");

    // A refusal again; switched off, the help and the last send are forgotten.
    m_sender.failures = {PhoneAlertError::AutomationDenied{}};
    button("Send test").click();
    ASSERT_TRUE(testkit::pumpUntil([&] { return !m_sender.held.empty(); }));
    m_sender.releaseOne();
    ASSERT_TRUE(testkit::pumpUntil([&] { return helpShows(); }));
    // Enabled is set through the editor first so the click below switches alerts off.
    m_editor.set(&Config::phoneAlertsEnabled, true);
    toggle().click();
    EXPECT_FALSE(helpShows());
    // Switching off also clears the last send's status in PhoneAlerts, so the line falls back to
    // the default.
    EXPECT_EQ(m_alerts.status(), std::nullopt);
    EXPECT_TRUE(shows("Test it before you rely on it."));
}

// A refusal the person lifted in System Settings meanwhile goes when the section shows again (the
// window keeps its content while it is closed); a check that answers after alerts were switched
// off counts for nothing.
TEST_F(PhoneAlertsSectionTest, ARefusalIsReadAgainEachTimeTheSectionShows) {
    m_section->show();
    toggle().click();
    // Switching on starts the first check, which blocks until answered.
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_checks == 1; }));
    answerAutomation(AutomationStatus::denied);
    ASSERT_TRUE(testkit::pumpUntil([&] { return helpShows(); }));

    m_section->hide();
    // Showing again starts a second check, without a prompt, to re-read the refusal.
    m_section->show();
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_checks == 2; }));
    EXPECT_FALSE(m_asked) << "no prompt";
    answerAutomation(AutomationStatus::granted);
    ASSERT_TRUE(testkit::pumpUntil([&] { return !helpShows(); }));
    EXPECT_EQ(m_section->model().automation(), AutomationStatus::granted);

    // Switched off while a check runs: its answer is dropped.
    toggle().click();
    toggle().click();
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_checks == 3; }));
    toggle().click();
    answerAutomation(AutomationStatus::denied);
    // Draining the workers and pumping for 100 ms gives the dropped answer every chance to arrive
    // before the assertions.
    runtime::WorkerCount::drain(5000);
    (void)testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(m_section->model().automation(), std::nullopt);
    EXPECT_FALSE(helpShows());
}

} // namespace
} // namespace wyndlark::ui
