/*
 * Drives a NetworkSection widget through its real child controls, found by accessible name, with a
 * simulated machine, a manager fixture, a settings hub, a secret store, network probes and a
 * location permission behind it. The section is built lazily on the first call to section(), so a
 * test can set the hub's network name or the store's answers before the widget first asks for
 * them. Each test acts as a user would, by typing, clicking or pressing Return. It then pumps the
 * event loop until an asynchronous result shows, and checks the store, the saved configuration or
 * the visible labels. TearDown destroys the section before it drains background workers.
 */
#include "app/ui/settings/network/NetworkSection.h"
#include "app/network/LocationPermission.h"
#include "app/ui/components/LimeSwitch.h"
#include "app/ui/settings/ConfigEditor.h"
#include "app/ui/settings/RemoveButton.h"
#include "app/ui/settings/SettingsNotice.h"
#include "app/ui/settings/SettingsStepper.h"
#include "app/ui/settings/network/HotspotPasswordEditor.h"
#include "runtime/MainThread.h"
#include "support/EventLoop.h"
#include "support/FakeHotspotSecretStore.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"
#include "support/ui/FakeNetworkProbes.h"
#include "support/ui/FakeSettingsHub.h"
#include "support/ui/ManagerFixture.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

using platform::LocationAuthorization;
using namespace std::chrono_literals;

// Types `text` as a keyboard would, one key event per character, non-ASCII letters included.
void type(QWidget& widget, const QString& text) {
    // Each character becomes its own press and release pair carrying Key_unknown with the
    // character as event text, so the receiver inserts it from the text alone and a letter such as
    // ö needs no key code.
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(&widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(&widget, &release);
    }
}

// Every test starts from a configured hotspot named Home, so switching to another network name can
// be told apart from the start.
Config startingConfig() {
    Config config;
    config.hotspotSSID = "Home";
    return config;
}

// Fixture state is shared by each test: the manager fixture owns the config file, and the editor,
// hub, store, permission and probes are handed to the section when it is built.
class NetworkSectionTest : public ::testing::Test {
protected:
    // If the simulated machine reports an error at construction, every later expectation would be
    // meaningless, so the test stops at once.
    void SetUp() override { ASSERT_TRUE(m_machine.error().isEmpty()); }
    void TearDown() override {
        // The section is destroyed first so it can start no further work; the drain, bounded by
        // 5000, then waits for worker tasks before the members the workers might reach are
        // destroyed.
        m_section.reset();
        runtime::WorkerCount::drain(5000);
    }

    NetworkSection& section() {
        if (!m_section) {
            // The Inputs hand over the manager, the editor, the store, the permission, a pointer
            // to the hub, the probes and a false flag; building the section here rather than in
            // SetUp lets tests prepare answers first.
            m_section = std::make_unique<NetworkSection>(
                NetworkSection::Inputs{*m_fixture.manager, m_editor, m_secrets, m_location, &m_hub,
                                       m_network.probes(), false});
            // A fixed size and show() make the children visible, which shows() and the isVisibleTo
            // checks depend on.
            m_section->resize(520, 900);
            m_section->show();
        }
        return *m_section;
    }
    // Looks up a child of type W by its accessible name, so every lookup also checks that the
    // control carries the name a screen reader announces.
    template <typename W>
    W& named(const QString& name) {
        for (W* widget : section().findChildren<W*>()) {
            if (widget->accessibleName() == name) {
                return *widget;
            }
        }
        // On a miss the failure is recorded, and the first child of type W is returned so the test
        // can run on and report its other expectations.
        ADD_FAILURE() << "nothing named " << name.toStdString();
        return *section().findChildren<W*>().front();
    }
    [[nodiscard]] bool shows(const QString& text) {
        for (QLabel* label : section().findChildren<QLabel*>()) {
            // Only a whole-text match on a label visible relative to the section counts, so a
            // hidden label or one with extra text is not "shown".
            if (label->text() == text && label->isVisibleTo(&section())) {
                return true;
            }
        }
        return false;
    }
    // The password editor's field state; its password and edits members follow the user's own
    // typing, and the keychain test expects text set programmatically to leave them untouched.
    const HotspotPasswordField& field() { return section().password().field(); }

    testkit::SimulatedMachine m_machine;
    testkit::ManagerFixture m_fixture{startingConfig()};
    ConfigEditor m_editor{*m_fixture.manager, *m_fixture.configFile};
    testkit::FakeSettingsHub m_hub;
    testkit::FakeHotspotSecretStore m_secrets;
    // Counts calls of the permission's request callback; the password test expects exactly one
    // after a save.
    int m_locationRequests = 0;
    LocationPermission m_location{LocationAuthorization::authorizedAlways,
                                  [this] { ++m_locationRequests; }};
    testkit::FakeNetworkProbes m_network;
    std::unique_ptr<NetworkSection> m_section;
};

// A password with quotes, a backslash and a non-ASCII letter, typed and saved with Return: it
// goes to the store exactly and nowhere else; the field shows it to nobody.
TEST_F(NetworkSectionTest, ThePasswordReachesTheStoreAndNoOneElse) {
    // Captures every log line so each can be searched afterwards for a fragment of the password.
    testkit::LogCapture log;
    // The quote, apostrophe and backslash would change under any escaping, and ö is more than one
    // UTF-8 byte, so an exact match in the store shows the text was not converted on the way.
    const QString password = "p\"a'ss\\wörd";
    m_secrets.writeAnswer = HotspotPasswordChange{"Home", std::nullopt};
    QLineEdit& input = named<QLineEdit>("Hotspot password");
    // Password echo hides the characters, and the three hints ask input methods not to keep, show
    // or predict the text.
    EXPECT_EQ(input.echoMode(), QLineEdit::Password);
    EXPECT_TRUE(input.inputMethodHints().testFlag(Qt::ImhSensitiveData));
    EXPECT_TRUE(input.inputMethodHints().testFlag(Qt::ImhHiddenText));
    EXPECT_TRUE(input.inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
    input.setFocus();
    type(input, password);
    // The field's password comes only from user edits, so this shows the synthetic key events
    // reached it unchanged.
    EXPECT_EQ(field().password, password);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&input);
    ASSERT_NE(accessible, nullptr);
    // "ss" occurs only inside the password, so its absence from the accessible value and from the
    // text interface means a screen reader cannot read the password aloud.
    EXPECT_FALSE(accessible->text(QAccessible::Value).contains("ss"));
    EXPECT_EQ(accessible->text(QAccessible::Name), "Hotspot password");
    // A widget need not offer a text interface, so it is checked only when one exists.
    if (QAccessibleTextInterface* text = accessible->textInterface()) {
        EXPECT_FALSE(text->text(0, text->characterCount()).contains("ss"));
    }
    EXPECT_NE(input.displayText(), password);

    QPushButton& button = named<QPushButton>("Save");
    // Return in the input saves as the Save button does; the write completes asynchronously, so
    // the loop pumps until the button's title turns to Saved.
    QTest::keyClick(&input, Qt::Key_Return);
    ASSERT_TRUE(testkit::pumpUntil([&] { return button.text() == "Saved"; }));
    EXPECT_EQ(m_secrets.saved, QStringList{password});
    EXPECT_EQ(m_locationRequests, 1);
    // The fragment around the backslash must appear in no captured log line.
    for (const auto& line : log.lines()) {
        EXPECT_FALSE(line.message.contains("ss\\w")) << line.message.toStdString();
    }
    // The password is a secret, not a setting, so the config file must still not exist after the
    // save.
    EXPECT_FALSE(QFile::exists(m_fixture.configPath())) << "nothing of it is configuration";
}

// Text loaded from the store reaches the input through the field's non-user path: edits stays 0,
// Save is enabled, and clearing the input programmatically keeps the loaded password in the field.
TEST_F(NetworkSectionTest, ATextSetByTheKeychainIsNotAnEditOfTheUser) {
    m_secrets.loadAnswer = QString("saved");
    section().password().loadPassword();
    QLineEdit& input = named<QLineEdit>("Hotspot password");
    // Loading is asynchronous, so the loop pumps until the loaded text is in the input.
    ASSERT_TRUE(testkit::pumpUntil([&] { return input.text() == "saved"; }));
    EXPECT_EQ(field().edits, 0);
    QPushButton& button = named<QPushButton>("Save");
    EXPECT_TRUE(button.isEnabled());
    input.clear();
    EXPECT_EQ(field().password, "saved") << "only textEdited is the user's";
}

// Joined to a network other than the configured one: the row offers it, and using it names it
// the hotspot and fills its password from what macOS keeps; while the fill runs both buttons wait.
TEST_F(NetworkSectionTest, UsingTheCurrentNetworkConfiguresItAndFillsItsPassword) {
    // The hub reports a network other than the configured Home, so the section offers Office as
    // the current network.
    m_hub.ssid = "Office";
    m_secrets.writeAnswer = HotspotPasswordChange{"Office", QString("Home")};
    section();
    // The section asks the hub for the current name, and the row appears once the answer is in.
    ASSERT_TRUE(testkit::pumpUntil([&] { return shows("Connected to Office"); }));
    QPushButton& use = named<QPushButton>("Use this network");
    // Records the metered query count before the click, to show below that the fill holds further
    // ones back.
    const int meteredQueries = m_network.shared->meteredQueries;
    use.click();
    // Clicking saves the new hotspot name at once, before any fill result arrives.
    EXPECT_EQ(m_fixture.savedConfig()->hotspotSSID, "Office");
    // The fill asks the probes for the known password of exactly the new name, and of nothing
    // else.
    ASSERT_TRUE(testkit::pumpUntil([&] { return !m_network.shared->knownAsked.isEmpty(); }));
    EXPECT_EQ(m_network.shared->knownAsked, QStringList{"Office"});
    // While the fill reads, the fill button is titled Reading… and is disabled, so it is found by
    // that name.
    QPushButton& fill = named<QPushButton>("Reading…");
    EXPECT_FALSE(fill.isEnabled());
    EXPECT_FALSE(shows("Connected to Office")) << "the names match now";
    // Advancing the clock by 3 s brings a second query of the hub's name, yet the metered count
    // must stay where it was while the fill is pending.
    m_network.clock.advance(3s);
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_hub.ssidQueries == 2; }));
    EXPECT_EQ(m_network.shared->meteredQueries, meteredQueries)
        << "the pick waits while the fill runs";

    // Resolving the probe's pending answer finishes the fill: the password is saved and shown in
    // the input, the button is enabled again with its usual title, and the hub gets one password
    // change equal to the store's write answer.
    m_network.shared->known.set(QString("office pw"));
    ASSERT_TRUE(testkit::pumpUntil([&] { return field().buttonTitle("Office") == "Saved"; }));
    EXPECT_EQ(fill.text(), "Fill from Keychain");
    EXPECT_TRUE(fill.isEnabled());
    EXPECT_EQ(m_secrets.saved, QStringList{"office pw"});
    EXPECT_EQ(named<QLineEdit>("Hotspot password").text(), "office pw");
    ASSERT_EQ(m_hub.passwordChanges.size(), 1u);
    EXPECT_EQ(m_hub.passwordChanges.front().change,
              (HotspotPasswordChange{"Office", QString("Home")}));
}

// The section's first SettingsNotice is hidden until a problem is reported.
TEST_F(NetworkSectionTest, TheKeychainRowNeedsANameAndTheNoticeRowShowsTheFillsNoticeFirst) {
    SettingsNotice& notice = *section().findChildren<SettingsNotice*>().front();
    EXPECT_TRUE(notice.isHidden());
    // A load failing with a keychain error code; the expected text comes from
    // HotspotPasswordProblem's Unreadable case rather than being written out here.
    m_secrets.loadAnswer = std::unexpected(KeychainError{-25244});
    section().password().loadPassword();
    ASSERT_TRUE(testkit::pumpUntil([&] { return !notice.isHidden(); }));
    EXPECT_EQ(notice.text(),
              *HotspotPasswordProblem(HotspotPasswordProblem::Unreadable{}).settingsNotice());

    named<QPushButton>("Fill from Keychain").click();
    // A fill finding no known password replaces the load's notice with its own.
    m_network.shared->known.set(std::nullopt);
    ASSERT_TRUE(testkit::pumpUntil([&] { return notice.text().startsWith("macOS has no"); }));

    // Selecting all and typing one space replaces the name, and the edit is saved at once. A name
    // of only spaces counts as no hotspot, so the fill button is hidden.
    QLineEdit& name = named<QLineEdit>("Hotspot SSID");
    name.selectAll();
    QTest::keyClicks(&name, " ");
    EXPECT_EQ(m_fixture.savedConfig()->hotspotSSID, " ");
    EXPECT_FALSE(named<QPushButton>("Fill from Keychain").isVisibleTo(&section()));
}

// Blank input is refused, text is trimmed before it is added, a repeat is not listed twice, and
// each listed target has its own remove button.
TEST_F(NetworkSectionTest, TmuxTargetsAreAddedTrimmedOnceAndRemovedByTheirRow) {
    QLineEdit& typed = named<QLineEdit>("tmux target");
    QPushButton& add = named<QPushButton>("Add tmux target");
    // Spaces and a tab only: Add is disabled, Return adds nothing and leaves the text, and no
    // config file is written.
    typed.setText(" \t ");
    EXPECT_FALSE(add.isEnabled());
    QTest::keyClick(&typed, Qt::Key_Return);
    EXPECT_EQ(typed.text(), " \t ") << "nothing added, the text stays";
    EXPECT_FALSE(QFile::exists(m_fixture.configPath()));

    // The surrounding spaces are trimmed, so this adds main:1.0 and clears the input.
    typed.setText("  main:1.0 ");
    QTest::keyClick(&typed, Qt::Key_Return);
    EXPECT_EQ(typed.text(), "");
    // The same target again is not listed a second time, as the saved list below shows.
    typed.setText("main:1.0");
    add.click();
    EXPECT_EQ(typed.text(), "") << "cleared although it was listed";
    typed.setText("work:2");
    add.click();
    EXPECT_EQ(m_fixture.savedConfig()->tmuxTargets, (QStringList{"main:1.0", "work:2"}));
    EXPECT_TRUE(shows("tmux set-option -p -t <target> @wyndlark-nudge on"));

    // Each row's remove button is named Remove followed by its target. Removal saves at once, but
    // the row leaves the view later, hence the pump.
    named<RemoveButton>("Remove main:1.0").click();
    EXPECT_EQ(m_fixture.savedConfig()->tmuxTargets, QStringList{"work:2"});
    ASSERT_TRUE(testkit::pumpUntil([&] { return !shows("main:1.0"); }));
}

// A length edited into config.json by hand: the stepper holds its whole seconds, the label the
// stored value; one step moves from the whole seconds into the range. A huge one neither
// overflows nor crashes.
TEST_F(NetworkSectionTest, TheNudgeStepperStepsFromTheWholeSecondsOfTheStoredLength) {
    // The threshold is set on the manager directly, as a hand edit of the file would arrive, with
    // a fractional 95.5 s.
    Config config = m_fixture.manager->config();
    config.nudgeThreshold = 95.5;
    m_fixture.manager->setConfig(config);
    SettingsStepper& nudge = named<SettingsStepper>("Nudge tmux after");
    // The stepper holds the whole seconds, 95, while the label rounds the stored 95.5 to 96 s,
    // shown as 1m 36s.
    EXPECT_EQ(nudge.value(), 95);
    EXPECT_EQ(nudge.valueText(), "1m 36s offline");
    // One step up adds 10 to the whole seconds: 95 + 10 = 105 is saved, shown as 1m 45s.
    nudge.increment().click();
    EXPECT_EQ(m_fixture.savedConfig()->nudgeThreshold, 105.0);
    EXPECT_EQ(nudge.valueText(), "1m 45s offline");

    // A step from a length past either end lands inside the range, never beyond it.
    struct Case {
        double stored;
        bool up;
        double saved;
    };
    // The range is 10 to 900. Going down from 1000 lands on 900, not 990. Going up from 3 gives
    // 13, since the step starts from the value rather than a multiple of 10. Going up from 895
    // clamps to 900, and going down from 15 clamps to 10. ±1e300 land on the nearer end.
    for (const Case c : {Case{1000, false, 900}, Case{1e300, false, 900}, Case{-1e300, true, 10},
                         Case{3, true, 13}, Case{895, true, 900}, Case{15, false, 10}}) {
        SCOPED_TRACE(std::to_string(c.stored) + (c.up ? " +" : " −"));
        config.nudgeThreshold = c.stored;
        m_fixture.manager->setConfig(config);
        (c.up ? nudge.increment() : nudge.decrement()).click();
        EXPECT_EQ(m_fixture.savedConfig()->nudgeThreshold, c.saved);
    }
    // A stored length beyond int clamps to the largest int in the stepper instead of overflowing,
    // and then the increment button is disabled.
    config.nudgeThreshold = 1e300;
    m_fixture.manager->setConfig(config);
    EXPECT_EQ(nudge.value(), std::numeric_limits<int>::max());
    EXPECT_FALSE(nudge.increment().isEnabled());

    // The section's first LimeSwitch is the press-Enter option; one click saves it as true.
    LimeSwitch& enter = *section().findChildren<LimeSwitch*>().front();
    EXPECT_EQ(enter.text(), "Press Enter after continue");
    enter.click();
    EXPECT_TRUE(m_fixture.savedConfig()->tmuxNudgePressesEnter);
}

// The status label follows the permission's authorization. The button that opens the system pane
// is hidden while allowed and appears once the permission reports denied.
TEST_F(NetworkSectionTest, LocationShowsItsStateAndOffersItsPaneWhenDenied) {
    EXPECT_TRUE(shows("Location: Allowed"));
    QPushButton& open = named<QPushButton>("Open Location Services");
    EXPECT_TRUE(open.isHidden());
    // Calling the delegate callback directly acts as the system reporting a change.
    m_location.locationManagerDidChangeAuthorization(LocationAuthorization::denied);
    EXPECT_TRUE(shows("Location: Denied"));
    EXPECT_FALSE(open.isHidden());
}

// A network name is outside text: markup stays literal, and a name of any length is shown whole
// and used as given.
TEST_F(NetworkSectionTest, ANetworkNameIsShownAsPlainText) {
    // Tags, an entity and a right-to-left override character; shown as plain text they stay
    // literal, so the exact shows() match finds them.
    const QString marked = "<b>Free</b> &amp; <img src=x>\u202e";
    m_hub.ssid = marked;
    section();
    ASSERT_TRUE(testkit::pumpUntil([&] { return shows("Connected to " + marked); }));
    // Every label holding the name must be plain text, not only the first found.
    for (QLabel* label : section().findChildren<QLabel*>()) {
        if (label->text().contains(marked)) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    // A 4096-character name set after the section exists; advancing 3 s lets the next query pick
    // it up, and using it saves the name unshortened.
    const QString longName = QString(4096, u'n');
    m_hub.ssid = longName;
    m_network.clock.advance(3s);
    ASSERT_TRUE(testkit::pumpUntil([&] { return shows("Connected to " + longName); }));
    named<QPushButton>("Use this network").click();
    EXPECT_EQ(m_fixture.savedConfig()->hotspotSSID, longName);
}

} // namespace
} // namespace wyndlark::ui
