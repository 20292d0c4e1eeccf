/*
 * Tests the setup assistant: the table of button labels and notes for each step and state, the
 * view's behaviour, its layout inside a SettingsWindow, and screenshots. The view tests use
 * AssistantFixture. They change the fake statuses (helper, login item, location, notifications,
 * sudoers rule), run refresh to completion with finish, and then check what the view shows. The
 * layout test settles posted layout requests before each measurement, because a ticked row changes
 * sizes only after layout.
 */
#include "app/ui/setup/SetupAssistantView.h"
#include "app/ui/brand/Animator.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/components/BrandButton.h"
#include "app/ui/components/PanelCell.h"
#include "app/ui/settings/SettingsWindow.h"
#include "app/ui/setup/SetupTexts.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/SetupAssistantFixture.h"
#include "support/ui/Screenshot.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace wyndlark::ui {
namespace {

using S = SetupState;
using Status = LoginItemStatus;
using testkit::finish;

TEST(SetupTextsTest, ButtonsAndNotesFollowTheStepAndItsState) {
    // Both inputs have the sudoers rule. Only the helper's status differs, and it decides whether
    // a done helper shows the rule's note or none.
    SetupInputs rule;
    rule.helperStatus = Status::NotRegistered{};
    rule.hasSudoersRule = true;
    SetupInputs daemon;
    daemon.helperStatus = Status::Enabled{};
    daemon.hasSudoersRule = true;
    // One row per step and state. An empty optional means no button or no note.
    const struct {
        SetupStep step;
        S state;
        SetupInputs inputs;
        std::optional<QString> button;
        std::optional<QString> note;
    } cases[] = {
        {SetupStep::helper, S::todo, {}, "Approve", std::nullopt},
        {SetupStep::helper, S::done, rule, std::nullopt,
         "Covered by the sudoers rule from the installer."},
        {SetupStep::helper, S::done, daemon, std::nullopt, std::nullopt},
        {SetupStep::helper,
         S::needsSettings,
         {},
         "Open Settings",
         "Waiting for your approval in System Settings, under Login Items."},
        {SetupStep::helper,
         S::unavailable,
         {},
         std::nullopt,
         "macOS cannot find the helper. Move Wyndlark to Applications."},
        {SetupStep::location, S::todo, {}, "Allow", std::nullopt},
        {SetupStep::location,
         S::needsSettings,
         {},
         "Open Settings",
         "Denied. macOS asks only once, so turn it on in System Settings."},
        {SetupStep::notifications,
         S::needsSettings,
         {},
         "Open Settings",
         "Denied. macOS asks only once, so turn it on in System Settings."},
        {SetupStep::notifications,
         S::unavailable,
         {},
         std::nullopt,
         "Not available in this build."},
        {SetupStep::loginItem, S::todo, {}, "Turn on", std::nullopt},
        {SetupStep::loginItem,
         S::needsSettings,
         {},
         "Open Settings",
         "Waiting for your approval in System Settings, under Login Items."},
        {SetupStep::loginItem, S::unavailable, {}, std::nullopt, "Not available in this build."},
        {SetupStep::loginItem, S::done, {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Names the step and the numeric state of any failing row.
        SCOPED_TRACE(rawValue(c.step).toStdString() + " " + std::to_string(int(c.state)));
        EXPECT_EQ(SetupTexts::buttonLabel(c.step, c.state), c.button);
        EXPECT_EQ(SetupTexts::note(c.step, c.state, c.inputs), c.note);
    }
    // The location description uses a typographic apostrophe (U+2019), not "'".
    EXPECT_TRUE(SetupTexts::description(SetupStep::location).contains(QChar(0x2019)));
}

class SetupAssistantViewTest : public ::testing::Test {
protected:
    testkit::AssistantFixture m_fixture;
    int m_finished = 0;
    // Declared after m_fixture and m_finished, since it takes the fixture's assistant and its
    // finish callback counts into m_finished.
    SetupAssistantView m_view{*m_fixture.assistant, [this] { ++m_finished; }};
};

TEST_F(SetupAssistantViewTest, DoneWaitsForEveryStepAndAnswersReturnOnceComplete) {
    // Notifications unavailable leaves that step pending, with no button.
    m_fixture.notifications.current = NotificationAuthorization::unavailable;
    finish(m_fixture.assistant->refresh());
    EXPECT_FALSE(m_view.doneButton().isEnabled());
    EXPECT_EQ(m_view.footerNote(), "Allow every step to start using Wyndlark.");
    EXPECT_EQ(m_view.stepButton(SetupStep::loginItem).text(), "Turn on");
    EXPECT_TRUE(m_view.stepButton(SetupStep::notifications).isHidden());
    EXPECT_EQ(m_view.markerLabel(SetupStep::notifications), "Pending");
    EXPECT_EQ(m_view.note(SetupStep::notifications), "Not available in this build.");
    // Return does nothing while Done is disabled.
    QTest::keyClick(&m_view, Qt::Key_Return);
    EXPECT_EQ(m_finished, 0);

    // Notifications stay unavailable here, yet Done becomes enabled, so an unavailable step does
    // not hold back completion.
    m_fixture.helper.current = Status::Enabled{};
    m_fixture.login->current = Status::Enabled{};
    m_fixture.location.locationManagerDidChangeAuthorization(
        platform::LocationAuthorization::authorizedAlways);
    finish(m_fixture.assistant->refresh());
    EXPECT_TRUE(m_view.doneButton().isEnabled());
    EXPECT_TRUE(m_view.footerNote().isEmpty());
    EXPECT_EQ(m_view.markerLabel(SetupStep::helper), "Done");
    EXPECT_TRUE(m_view.note(SetupStep::helper).isEmpty()) << "the daemon itself is enabled";
    m_view.show();
    // Made active so the Return key is delivered to the view.
    QApplication::setActiveWindow(&m_view);
    QTest::keyClick(&m_view, Qt::Key_Return);
    EXPECT_EQ(m_finished, 1);
}

TEST_F(SetupAssistantViewTest, AStepButtonRunsItsStepAndStaysEnabledWhileItRuns) {
    finish(m_fixture.assistant->refresh());
    BrandButton& turnOn = m_view.stepButton(SetupStep::loginItem);
    turnOn.click();
    // The button stays enabled while its step runs, so a second click runs the step again,
    // bringing the count to 2.
    EXPECT_TRUE(turnOn.isEnabled());
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_fixture.loginItemEnabled == 1; }));
    turnOn.click();
    EXPECT_TRUE(testkit::pumpUntil([&] { return m_fixture.loginItemEnabled == 2; }));
}

TEST_F(SetupAssistantViewTest, EachShowReadsTheInputsAgain) {
    // probes counts input reads; each show should add one.
    const int before = m_fixture.probes;
    m_view.show();
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_fixture.probes == before + 1; }));
    // The rule appears between shows, and hiding and showing again must pick it up.
    m_fixture.rule = true;
    m_view.hide();
    m_view.show();
    ASSERT_TRUE(
        testkit::pumpUntil([&] { return m_view.markerLabel(SetupStep::helper) == "Done"; }));
    EXPECT_EQ(m_view.note(SetupStep::helper), "Covered by the sudoers rule from the installer.");
}

// In the window the application shows it in: "Done" ends where the cards end, the header stays
// where it stands when the first row is ticked (its button goes, its text rewraps wider), and the
// window fits what it shows, with the padding and nothing more under the lowest part.
TEST_F(SetupAssistantViewTest, DoneLinesUpWithTheCardsAndTheWindowFitsAsRowsTick) {
    finish(m_fixture.assistant->refresh());
    SettingsWindow window(QStringLiteral("Wyndlark setup"), [this] {
        return std::make_unique<SetupAssistantView>(*m_fixture.assistant, [] {});
    });
    window.show();
    QWidget& shell = *window.window();
    const auto& view = *static_cast<SetupAssistantView*>(window.content());
    // A widget's rectangle in the window's coordinates, so the header, cards and Done can be
    // compared across layout changes.
    const auto inWindow = [&](const QWidget& widget) {
        return QRect(widget.mapTo(&shell, QPoint(0, 0)), widget.size());
    };
    // Finds the header by its text and throws if it is absent.
    const auto header = [&]() -> const QLabel& {
        for (const QLabel* label : view.findChildren<QLabel*>()) {
            if (label->text() == "Wyndlark setup") {
                return *label;
            }
        }
        throw std::logic_error("no header");
    };
    // Delivers the queued layout requests and then the remaining events, so the geometry is final
    // before measuring.
    const auto settle = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    };
    settle();
    // The view must fill the window. childrenRect's bottom is inclusive, hence the −1; the
    // expected padding is 24.
    const auto spaceBelow = [&] {
        EXPECT_EQ(shell.size(), view.size());
        return view.height() - view.childrenRect().bottom() - 1;
    };
    EXPECT_EQ(spaceBelow(), 24);
    const QList<PanelCell*> cards = view.findChildren<PanelCell*>();
    // One card per setup step.
    ASSERT_EQ(cards.size(), int(kSetupSteps.size()));
    for (const PanelCell* card : cards) {
        EXPECT_EQ(inWindow(view.doneButton()).right(), inWindow(*card).right());
    }
    const QRect headerBefore = inWindow(header());
    const QRect firstCardBefore = inWindow(*cards.front());

    // Ticking the first row removes its button and rewraps its text; the header and the first card
    // must not move.
    m_fixture.helper.current = Status::Enabled{};
    finish(m_fixture.assistant->refresh());
    ASSERT_EQ(view.markerLabel(SetupStep::helper), "Done");
    settle();
    EXPECT_EQ(inWindow(header()), headerBefore);
    EXPECT_EQ(inWindow(*cards.front()).top(), firstCardBefore.top());
    EXPECT_EQ(spaceBelow(), 24);
    EXPECT_EQ(inWindow(view.doneButton()).right(), inWindow(*cards.front()).right());

    // Complete, without the footer's note: Done keeps its own width at the cards' edge.
    m_fixture.login->current = Status::Enabled{};
    m_fixture.location.locationManagerDidChangeAuthorization(
        platform::LocationAuthorization::authorizedAlways);
    m_fixture.notifications.current = NotificationAuthorization::unavailable;
    finish(m_fixture.assistant->refresh());
    ASSERT_TRUE(view.footerNote().isEmpty());
    settle();
    EXPECT_EQ(spaceBelow(), 24);
    // Done keeps its size hint's width instead of stretching, and stays flush with the cards'
    // right edge.
    EXPECT_EQ(view.doneButton().width(), view.doneButton().sizeHint().width());
    EXPECT_EQ(inWindow(view.doneButton()).right(), inWindow(*cards.front()).right());
}

} // namespace
} // namespace wyndlark::ui

namespace wyndlark::ui {
namespace {

// Setup incomplete (a helper carried by the sudoers rule, Location denied, notifications not in
// this build, launch at login to turn on) and complete, in each appearance.
TEST(SetupScreenshotsTest, IncompleteAndComplete) {
    // Four shots: {incomplete, complete} × {light, dark}, each from a fresh fixture.
    for (const bool dark : {false, true}) {
        for (const bool complete : {false, true}) {
            testkit::AssistantFixture fixture;
            // With the rule set and the helper left as it is, the incomplete helper step is
            // covered by the sudoers rule.
            fixture.rule = true;
            fixture.notifications.current = NotificationAuthorization::unavailable;
            fixture.location.locationManagerDidChangeAuthorization(
                complete ? platform::LocationAuthorization::authorizedAlways
                         : platform::LocationAuthorization::denied);
            if (complete) {
                fixture.login->current = LoginItemStatus::Enabled{};
                fixture.helper.current = LoginItemStatus::Enabled{};
            }
            finish(fixture.assistant->refresh());
            runtime::ManualClock clock;
            Animator instant(clock, Animator::Pace::instant);
            LookEnvironment environment(Look{dark ? Appearance::dark : Appearance::light}, instant);
            SetupAssistantView view(*fixture.assistant, [] {});
            environment.install(view);
            // Sized to its size hint, the size the view asks for.
            view.resize(view.sizeHint());
            const QString name =
                QString("setup-%1-%2")
                    .arg(complete ? "complete" : "incomplete", dark ? "dark" : "light");
            ASSERT_FALSE(testkit::saveScreenshot(view, "setup", name, testkit::windowBackdrop(dark))
                             .isNull());
        }
    }
}

} // namespace
} // namespace wyndlark::ui
