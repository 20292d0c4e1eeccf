/*
 * Drives the settings form as a user would, against a fixture of fakes: a manager holding the
 * configuration, a login item, a settings hub, a hotspot secret store and network probes, plus a
 * simulated machine that installs, launches and quits applications. A change made through a
 * control must save the whole configuration. A change set straight on the manager through
 * setElsewhere must show at once, save no file and run each hub hook once. Several tests grab
 * painted widgets and measure colours with the luminance and contrast helpers, checking stepper
 * signs, the running-app button's arrow and the scroll bar in light and dark looks.
 */
#include "app/ui/settings/SettingsForm.h"
#include "app/network/LocationPermission.h"
#include "app/shell/login/LoginItem.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/components/LimeSwitch.h"
#include "app/ui/settings/BundleListEditor.h"
#include "app/ui/settings/PresetChip.h"
#include "app/ui/settings/SettingsNotice.h"
#include "app/ui/settings/SettingsStepper.h"
#include "platform/machine/WorkspaceApps.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/FakeHelperCoverage.h"
#include "support/FakeHotspotSecretStore.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"
#include "support/ui/FakeNetworkProbes.h"
#include "support/ui/FakeSettingsHub.h"
#include "support/ui/ManagerFixture.h"
#include "support/ui/Screenshot.h"

#include <QAction>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <map>

namespace wyndlark::ui {
namespace {

// Relative luminance, as contrast ratios are figured from it.
double luminance(const QColor& colour) {
    // Each channel, from 0 to 1, is made linear: small values are divided by 12.92 and the rest
    // follow the power curve, so 0.5 becomes about 0.214.
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights sum to 1, so white gives 1 and black gives 0.
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// The ratio runs from 1 for equal luminance to 21 for black against white, (1 + 0.05) / (0 +
// 0.05); the order of the two colours does not matter.
double contrast(const QColor& a, const QColor& b) {
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The colour most pixels of `area` in `image` have.
QColor commonest(const QImage& image, const QRect& area) {
    // Pixels are counted by exact QRgb value, so two shades one step apart count as different
    // colours.
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    // On a tie max_element keeps the first maximum, which in the map's key order is the smallest
    // QRgb.
    return QColor(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                  })->first);
}

// The strongest contrast any pixel of `area` has against the colour most of them have.
double strongestContrast(const QImage& image, const QRect& area) {
    const QColor ground = commonest(image, area);
    // Starts at 1, the least a contrast can be, so an area of a single colour reports 1.
    double strongest = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            strongest = std::max(strongest, contrast(image.pixelColor(x, y), ground));
        }
    }
    return strongest;
}

// A stand-in application: a shell that stays until asked to quit.
const QStringList kStays = {"/bin/sh", "-c", "trap 'exit 0' TERM; while :; do sleep 0.05; done"};

// The freeze list starts empty and the agent list holds one identifier. Tests rely on this: the
// agent editor's only row, and a menu pick becoming the only freeze entry.
Config startingConfig() {
    Config config;
    config.freezeList = {};
    config.agentList = {"com.example.tool"};
    return config;
}

class SettingsFormTest : public ::testing::Test {
protected:
    SettingsFormTest() {
        // The raw pointer is taken before the fake is moved into LoginItem, since the unique_ptr
        // is empty after the move; tests change the fake's status through it.
        auto service = std::make_unique<testkit::FakeLoginItem>();
        m_loginService = service.get();
        m_loginItem = std::make_unique<LoginItem>(std::move(service), QStringLiteral("install"));
    }
    void SetUp() override {
        // A simulated machine that failed to start gives its reason here, and the test stops
        // before using it.
        ASSERT_TRUE(m_machine.error().isEmpty()) << m_machine.error().toStdString();
    }
    // Ends any application a test launched under the simulated machine's root, so the looping
    // kStays shells do not outlive the test.
    void TearDown() override { platform::WorkspaceApps::killAll(m_machine.root()); }

    SettingsForm& form() {
        // The form is built on first use, so whatever a test sets beforehand is what the form
        // starts from, such as refusal texts or a configuration changed through setElsewhere.
        if (!m_form) {
            m_form = std::make_unique<SettingsForm>(
                SettingsFormInputs{*m_fixture.manager, *m_fixture.configFile, *m_loginItem,
                                   m_secrets, m_location, &m_hub, false, m_network.probes()});
        }
        return *m_form;
    }
    LimeSwitch& switchNamed(const QString& label) {
        for (LimeSwitch* control : form().findChildren<LimeSwitch*>()) {
            if (control->text() == label) {
                return *control;
            }
        }
        // On a miss the failure is recorded but the first switch is returned, so the test goes on
        // and fails at its own checks.
        ADD_FAILURE() << "no switch " << label.toStdString();
        return *form().findChildren<LimeSwitch*>().front();
    }
    SettingsStepper& stepperNamed(const QString& label) {
        for (SettingsStepper* stepper : form().findChildren<SettingsStepper*>()) {
            if (stepper->accessibleName() == label) {
                return *stepper;
            }
        }
        ADD_FAILURE() << "no stepper " << label.toStdString();
        return *form().findChildren<SettingsStepper*>().front();
    }
    // The app list editors in their order: the freeze list, then the agent list.
    BundleListEditor& list(int index) {
        return *form().findChildren<BundleListEditor*>().at(index);
    }
    void setElsewhere(const std::function<void(Config&)>& change) {
        // Copies the whole configuration, changes the copy and sets it back on the manager: the
        // path a change made outside the form takes.
        Config config = m_fixture.manager->config();
        change(config);
        m_fixture.manager->setConfig(config);
    }

    testkit::SimulatedMachine m_machine;
    testkit::ManagerFixture m_fixture{startingConfig()};
    testkit::FakeLoginItem* m_loginService = nullptr;
    std::unique_ptr<LoginItem> m_loginItem;
    testkit::FakeSettingsHub m_hub;
    testkit::FakeHotspotSecretStore m_secrets;
    int m_locationRequests = 0;
    // The permission starts out authorised, and a request only counts itself. m_locationRequests
    // is declared above, so it is initialised before this lambda can touch it.
    LocationPermission m_location{platform::LocationAuthorization::authorizedAlways,
                                  [this] { ++m_locationRequests; }};
    testkit::FakeNetworkProbes m_network;
    // Declared last, so it is destroyed first, before the fixture members it was handed in its
    // inputs.
    std::unique_ptr<SettingsForm> m_form;
};

TEST_F(SettingsFormTest, AChangeMadeElsewhereShowsAtOnceWritesNothingAndRunsItsHookOnce) {
    LimeSwitch& mute = switchNamed("Mute audio on lid close");
    SettingsStepper& idle = stepperNamed("Idle time before ending");
    const bool muted = m_fixture.manager->config().muteOnLidClose;
    EXPECT_EQ(mute.isChecked(), muted);
    EXPECT_TRUE(idle.isHidden()) << "the idle rule is off";
    EXPECT_EQ(m_hub.calls.size(), 0) << "nothing for the first value";

    setElsewhere([&](Config& config) {
        config.muteOnLidClose = !muted;
        config.lowPowerOnLidClose = !config.lowPowerOnLidClose;
        config.endWhenAgentsIdle = true;
        config.agentIdleMinutes = 200;
    });
    EXPECT_EQ(mute.isChecked(), !muted);
    EXPECT_FALSE(idle.isHidden());
    // The stored 200 shows as 120, the end of the stepper's range, while the configuration keeps
    // 200. The first decrement steps from the shown value, 120 - 5 = 115, and only then writes.
    EXPECT_EQ(idle.valueText(), "120\u00A0min");
    // Two power fields changed in one setConfig, yet powerChanged ran once; the Docker toggle
    // after it runs neither hook.
    EXPECT_EQ(m_hub.count("powerChanged"), 1);
    EXPECT_EQ(m_hub.count("agentModeChanged"), 1);
    setElsewhere([](Config& config) { config.dockerRule = !config.dockerRule; });
    EXPECT_EQ(m_hub.count("powerChanged"), 1);
    EXPECT_EQ(m_hub.count("agentModeChanged"), 1);
    EXPECT_FALSE(QFile::exists(m_fixture.configPath())) << "a refresh never saves";
    EXPECT_EQ(m_fixture.manager->config().agentIdleMinutes, 200) << "not rewritten until a step";

    idle.decrement().click();
    EXPECT_EQ(m_fixture.savedConfig()->agentIdleMinutes, 115);
}

// The note on where the hotspot's password is kept and what Location is for is read beside the
// hotspot's fields, once: below the password, above the tmux rows, not at the section's foot.
TEST_F(SettingsFormTest, TheHotspotNoteStandsOnceBetweenThePasswordAndTheTmuxRows) {
    // A 4000-high form lays out every section at once, so positions compare without scrolling.
    // sendPostedEvents runs the queued events, such as layout requests, before any position is
    // read.
    form().resize(560, 4000);
    form().show();
    QCoreApplication::sendPostedEvents();
    // Positions are mapped into the form's coordinates, so widgets in different sections compare
    // on one axis.
    const auto top = [&](const QWidget& widget) { return widget.mapTo(&form(), QPoint()).y(); };
    std::vector<QLabel*> notes;
    for (QLabel* label : form().findChildren<QLabel*>()) {
        if (label->text().startsWith("The password is kept in the login keychain")) {
            notes.push_back(label);
        }
    }
    ASSERT_EQ(notes.size(), 1U);
    const QWidget* password = nullptr;
    for (const QWidget* widget : form().findChildren<QWidget*>()) {
        if (widget->accessibleName() == "Hotspot password") {
            password = widget;
        }
    }
    ASSERT_NE(password, nullptr);
    EXPECT_GT(top(*notes.front()), top(*password));
    EXPECT_LT(top(*notes.front()), top(stepperNamed("Nudge tmux after")));
}

TEST_F(SettingsFormTest, ASwitchWritesTheWholeConfigurationOnEachClick) {
    LimeSwitch& mute = switchNamed("Mute audio on lid close");
    const bool before = mute.isChecked();
    mute.click();
    ASSERT_TRUE(m_fixture.savedConfig());
    // Matching the manager's whole configuration, with the untouched agent list included, shows
    // the entire configuration was written, not one field.
    EXPECT_EQ(m_fixture.savedConfig(), m_fixture.manager->config());
    EXPECT_EQ(m_fixture.savedConfig()->muteOnLidClose, !before);
    EXPECT_EQ(m_fixture.savedConfig()->agentList, QStringList{"com.example.tool"});
    mute.click();
    EXPECT_EQ(m_fixture.savedConfig()->muteOnLidClose, before);
}

TEST_F(SettingsFormTest, TheFloorSteppersMoveEachOtherInOneWrite) {
    SettingsStepper& lowPower = stepperNamed("Low Power Mode below");
    SettingsStepper& end = stepperNamed("End session below");
    setElsewhere([](Config& config) {
        config.lowPowerFloor = 15;
        config.endFloor = 10;
    });
    // Lowering the Low Power floor from 15 to 10 pushes the end floor from 10 to 5, keeping their
    // gap of 5, and both values land in one save. Raising the end floor to 10 then pushes the
    // other back to 15.
    lowPower.decrement().click();
    EXPECT_EQ(lowPower.valueText(), "10%");
    EXPECT_EQ(end.valueText(), "5%");
    EXPECT_EQ(m_fixture.savedConfig()->endFloor, 5);
    end.increment().click();
    EXPECT_EQ(m_fixture.savedConfig()->lowPowerFloor, 15);
    EXPECT_EQ(m_fixture.savedConfig()->endFloor, 10);
}

// A running session weighs its floors again as soon as one moves: a floor lowered under the
// battery's level lets Low Power Mode go now, not at the battery's next reading.
TEST_F(SettingsFormTest, EveryChangeToAFloorRuleWeighsTheRulesAgainOnce) {
    SettingsStepper& lowPower = stepperNamed("Low Power Mode below");
    SettingsStepper& end = stepperNamed("End session below");
    LimeSwitch& thermal = switchNamed("Thermal rules (Low Power Mode when hot, end when critical)");
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"the Low Power Mode floor", [&] { lowPower.decrement().click(); }},
        {"the end floor", [&] { end.increment().click(); }},
        {"the thermal rules", [&] { thermal.click(); }},
        {"a change made elsewhere",
         [&] { setElsewhere([](Config& config) { config.lowPowerFloor += 1; }); }},
    };
    for (const Case& each : cases) {
        // Calls are cleared before each case, so the list holds only what that one change ran: a
        // single powerChanged.
        m_hub.calls.clear();
        each.change();
        EXPECT_EQ(m_hub.calls, QStringList{"powerChanged"}) << each.what;
    }
    m_hub.calls.clear();
    setElsewhere([](Config& config) { config.dockerRule = !config.dockerRule; });
    EXPECT_TRUE(m_hub.calls.isEmpty()) << "no rule reads the Docker setting";
}

TEST_F(SettingsFormTest, TheAppListTrimsSpacesAndTabsOnlyAndClearsTheFieldAfterEveryAdd) {
    BundleListEditor& agents = list(1);
    ASSERT_EQ(agents.rows(), (QList<QStringList>{{"tool", "com.example.tool"}}));
    // Spaces and tabs are trimmed but a newline is kept, so the pasted identifier is listed with
    // its trailing newline. Whitespace alone adds nothing and stays in the field. A duplicate adds
    // nothing but still clears the field.
    const struct {
        QString typed;
        QStringList listed;
    } cases[] = {
        {"   ", {"com.example.tool"}},
        {"  com.example.new \t", {"com.example.tool", "com.example.new"}},
        {"com.example.tool", {"com.example.tool", "com.example.new"}},
        {"\tcom.example.paste\n", {"com.example.tool", "com.example.new", "com.example.paste\n"}},
    };
    for (const auto& c : cases) {
        agents.field().setText(c.typed);
        // QString::trimmed removes every kind of whitespace, so the add button is enabled in every
        // case but the spaces-only one.
        EXPECT_EQ(agents.addButton().isEnabled(), !c.typed.trimmed().isEmpty())
            << c.typed.toStdString();
        QTest::keyClick(&agents.field(), Qt::Key_Return);
        EXPECT_EQ(m_fixture.manager->config().agentList, c.listed) << c.typed.toStdString();
        EXPECT_EQ(agents.field().text(), c.typed.trimmed().isEmpty() ? c.typed : QString())
            << c.typed.toStdString();
    }
    // With the file removed, adding an identifier already listed must leave the file absent, which
    // shows that nothing was saved.
    QFile::remove(m_fixture.configPath());
    agents.field().setText("com.example.new");
    agents.addButton().click();
    EXPECT_FALSE(QFile::exists(m_fixture.configPath())) << "a listed identifier writes nothing";
    EXPECT_TRUE(agents.field().text().isEmpty());

    // Removing saves the list without the entry, with the newline-kept identifier still in it.
    agents.removeButton("com.example.new")->click();
    EXPECT_EQ(m_fixture.savedConfig()->agentList,
              (QStringList{"com.example.tool", "com.example.paste\n"}));
}

TEST_F(SettingsFormTest, TheRunningMenuOffersWhatRunsAndAMenuPickLeavesTheFieldAlone) {
    BundleListEditor& freeze = list(0);
    // With no application running, the menu holds one disabled placeholder entry.
    freeze.buildRunningMenu();
    ASSERT_EQ(freeze.runningMenu().actions().size(), 1);
    EXPECT_EQ(freeze.runningMenu().actions().front()->text(), "No other apps running");
    EXPECT_FALSE(freeze.runningMenu().actions().front()->isEnabled());

    ASSERT_EQ(
        m_machine.sim(
            QStringList{"app", "install", "com.example.Writer", "--name", "Writer", "--"} + kStays),
        0);
    ASSERT_EQ(m_machine.sim({"app", "launch", "com.example.Writer"}), 0);
    // Text is typed first to show that a pick from the menu neither takes nor clears the field.
    freeze.field().setText("typed");
    freeze.buildRunningMenu();
    ASSERT_EQ(freeze.runningMenu().actions().size(), 1);
    freeze.runningMenu().actions().front()->trigger();
    EXPECT_EQ(m_fixture.savedConfig()->freezeList, QStringList{"com.example.Writer"});
    EXPECT_EQ(freeze.field().text(), "typed");
    EXPECT_EQ(freeze.rows(), (QList<QStringList>{{"Writer", "com.example.Writer"}}));
}

// An application's name is outside text: an "&" in it is shown, not taken for a shortcut mark.
TEST_F(SettingsFormTest, TheRunningMenuShowsAnAmpersandInANameAsItIs) {
    ASSERT_EQ(
        m_machine.sim(QStringList{"app", "install", "com.example.RD", "--name", "R&D && Co", "--"} +
                      kStays),
        0);
    ASSERT_EQ(m_machine.sim({"app", "launch", "com.example.RD"}), 0);
    BundleListEditor& freeze = list(0);
    freeze.buildRunningMenu();
    ASSERT_EQ(freeze.runningMenu().actions().size(), 1);
    QAction& entry = *freeze.runningMenu().actions().front();
    EXPECT_EQ(entry.iconText(), "R&D && Co");
    // The name must come back unchanged through iconText, and mnemonic must find no shortcut mark
    // in the action's text.
    EXPECT_EQ(QKeySequence::mnemonic(entry.text()), QKeySequence());
    entry.trigger();
    EXPECT_EQ(m_fixture.savedConfig()->freezeList, QStringList{"com.example.RD"});
    EXPECT_EQ(freeze.rows(), (QList<QStringList>{{"R&D && Co", "com.example.RD"}}));
}

TEST_F(SettingsFormTest, WouldFreezeNowFollowsApplicationsAsTheyLaunchAndQuit) {
    ASSERT_EQ(
        m_machine.sim(
            QStringList{"app", "install", "com.example.Writer", "--name", "Writer", "--"} + kStays),
        0);
    // Before the switch is on, the line names only the configured list; once on with nothing
    // running, it says nothing else.
    EXPECT_EQ(form().wouldFreezeText(), "Would freeze now: the list above only");
    switchNamed("Freeze every other app while the lid is closed").click();
    EXPECT_EQ(form().wouldFreezeText(), "Would freeze now: nothing else");
    ASSERT_EQ(m_machine.sim({"app", "launch", "com.example.Writer"}), 0);
    // Launches and quits reach the form through the event loop, so the text is polled; on a
    // timeout the message shows what the line said instead.
    ASSERT_TRUE(testkit::pumpUntil([&] {
        return form().wouldFreezeText() == "Would freeze now: Writer";
    })) << form().wouldFreezeText().toStdString();
    ASSERT_EQ(m_machine.sim({"app", "quit", "com.example.Writer"}), 0);
    EXPECT_TRUE(testkit::pumpUntil([&] {
        return form().wouldFreezeText() == "Would freeze now: nothing else";
    })) << form().wouldFreezeText().toStdString();
}

TEST_F(SettingsFormTest, TheUpdateNoticeIsDismissedIntoConfigJsonAndRefusalsShowDisplayFirst) {
    // The refusals and the notice are both set before form() first builds the form, so the form's
    // first state already has them.
    m_fixture.display.refusalText = "the display refuses";
    m_fixture.keyboard.refusalText = "the keyboard refuses";
    setElsewhere([](Config& config) {
        config.lidCloseDefaultsNotice = LidCloseDefaultsChange{true, true};
    });
    QStringList refusals;
    for (const SettingsNotice* notice : form().findChildren<SettingsNotice*>()) {
        // isVisibleTo counts notices that would show with the form, without the form being on
        // screen. The display refusal must come first in child order.
        if (notice->isVisibleTo(&form())) {
            refusals << notice->text();
        }
    }
    ASSERT_EQ(refusals.size(), 2);
    EXPECT_TRUE(refusals.at(0).startsWith("Display: ")) << refusals.at(0).toStdString();
    EXPECT_TRUE(refusals.at(1).startsWith("Keyboard backlight: "));

    QPushButton* dismiss = nullptr;
    for (QPushButton* button : form().findChildren<QPushButton*>()) {
        if (button->text() == "Dismiss") {
            dismiss = button;
        }
    }
    ASSERT_NE(dismiss, nullptr);
    EXPECT_FALSE(dismiss->isHidden());
    // Dismiss saves a configuration with the notice cleared and hides the box that holds the
    // button.
    dismiss->click();
    ASSERT_TRUE(m_fixture.savedConfig());
    EXPECT_FALSE(m_fixture.savedConfig()->lidCloseDefaultsNotice);
    EXPECT_TRUE(dismiss->parentWidget()->isHidden());
}

TEST_F(SettingsFormTest, PresetsAreAddedSortedRefusedPastTheMaximumAndChosenByTheirChip) {
    setElsewhere([](Config& config) {
        // Presets are seconds: 7200 shows as 2h and 1800 as 30m, listed in stored order until an
        // add sorts them. A star marks the default.
        config.presets = {7200, 1800};
        config.defaultPreset = 7200;
    });
    const auto chips = [this] {
        QList<PresetChip*> shown;
        for (PresetChip* chip : form().findChildren<PresetChip*>()) {
            if (!chip->isHidden()) {
                shown << chip;
            }
        }
        return shown;
    };
    const auto labels = [&] {
        QStringList texts;
        for (const PresetChip* chip : chips()) {
            texts << chip->valueButton().text() + (chip->isDefault() ? "*" : "");
        }
        return texts;
    };
    EXPECT_EQ(labels(), (QStringList{"2h*", "30m"})) << "as stored until an add";
    QLineEdit* field = nullptr;
    for (QLineEdit* edit : form().findChildren<QLineEdit*>()) {
        if (edit->accessibleName() == "Add preset") {
            field = edit;
        }
    }
    ASSERT_NE(field, nullptr);

    // 31d is past the 30-day maximum. The text stays in the field, nothing is saved, and only the
    // limit notice shows.
    field->setText("31d");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), "31d");
    EXPECT_FALSE(QFile::exists(m_fixture.configPath()));
    QStringList notices;
    for (const SettingsNotice* notice : form().findChildren<SettingsNotice*>()) {
        if (notice->isVisibleTo(&form())) {
            notices << notice->text();
        }
    }
    EXPECT_EQ(notices, QStringList{"Presets cannot exceed 30d."});

    // A bare 90 is read as minutes, 90 x 60 = 5400 seconds, shown as 1h30m. Inserting it sorts the
    // list to 1800, 5400, 7200, and the star stays on 2h.
    field->setText("90");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_TRUE(m_fixture.savedConfig());
    EXPECT_EQ(m_fixture.savedConfig()->presets, (std::vector<double>{1800, 5400, 7200}));
    EXPECT_EQ(labels(), (QStringList{"30m", "1h30m", "2h*"}));

    // The file is removed so a pick of the chip that is already the default can be seen to save
    // nothing. Picking 30m then saves 1800 as the default.
    QFile::remove(m_fixture.configPath());
    chips().at(2)->valueButton().click();
    EXPECT_FALSE(QFile::exists(m_fixture.configPath())) << "the default chip changes nothing";
    chips().at(0)->valueButton().click();
    EXPECT_EQ(m_fixture.savedConfig()->defaultPreset, 1800);
    // Removing the default's chip keeps defaultPreset at 1800 although 1800 is no longer a preset,
    // so no chip shows the star.
    chips().at(0)->removeButton().click();
    EXPECT_EQ(m_fixture.savedConfig()->presets, (std::vector<double>{5400, 7200}));
    EXPECT_EQ(m_fixture.savedConfig()->defaultPreset, 1800) << "removing leaves the default";
    EXPECT_EQ(labels(), (QStringList{"1h30m", "2h"}));
}

TEST_F(SettingsFormTest, EachShowReadsTheLoginItemAgain) {
    form().show();
    // The fake's status changes while the form is shown. The login item sees the change only after
    // the form is hidden and shown again.
    m_loginService->current = LoginItemStatus::RequiresApproval{};
    EXPECT_NE(m_loginItem->status(), m_loginService->current);
    form().hide();
    form().show();
    EXPECT_EQ(m_loginItem->status(), m_loginService->current);
}

// Each show loads the saved password; a change of the failover's report or of the trimmed hotspot
// name rechecks the notice, never for the first value, and a recheck only peeks.
TEST_F(SettingsFormTest, ShowsLoadThePasswordAndReportsAndRenamesRecheckIt) {
    form().show();
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_secrets.loads == 1; }));
    form().hide();
    form().show();
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_secrets.loads == 2; }));
    EXPECT_EQ(m_secrets.peeks, 0);

    // A new report peeks once and a rename to Home peeks again. " Home\n" trims to the same name
    // and the mute change touches no hotspot field, so neither may peek.
    m_hub.systemStatus.setHotspotPasswordReport(
        HotspotPasswordReport{"Elsewhere", HotspotPasswordProblem::Unreadable{}});
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_secrets.peeks == 1; }));
    setElsewhere([](Config& config) { config.hotspotSSID = "Home"; });
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_secrets.peeks == 2; }));
    setElsewhere([](Config& config) { config.hotspotSSID = " Home\n"; });
    setElsewhere([](Config& config) { config.muteOnLidClose = !config.muteOnLidClose; });
    // Twenty rounds of events give any queued recheck its chance to run, since pumpUntil cannot
    // wait for something that must not happen.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(m_secrets.peeks, 2) << "the same name once trimmed";
    EXPECT_EQ(m_secrets.loads, 2);
}

// A stepper's button at its end of the range can do nothing and reads so, in both appearances:
// its sign is drawn faint beside the other's.
TEST_F(SettingsFormTest, EveryStepperAtAnEndOfItsRangeShowsThatButtonDisabled) {
    // Turning the idle rule on shows the idle stepper, which the first test finds hidden while the
    // rule is off.
    setElsewhere([](Config& config) { config.endWhenAgentsIdle = true; });
    runtime::ManualClock clock;
    // The instant pace lets setLook apply each look at once, with no clock to advance.
    Animator animator(clock, Animator::Pace::instant);
    LookEnvironment environment(Look{Appearance::light, false, false}, animator);
    environment.install(form());
    form().resize(SettingsForm::kWidth, SettingsForm::kMinimumHeight);
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    const QList<SettingsStepper*> steppers = form().findChildren<SettingsStepper*>();
    ASSERT_EQ(steppers.size(), 4);
    for (const bool dark : {false, true}) {
        environment.setLook(Look{dark ? Appearance::dark : Appearance::light, false, false});
        // The page takes the colours of the look as it paints.
        (void)form().widget()->grab();
        for (SettingsStepper* stepper : steppers) {
            for (const bool atMinimum : {true, false}) {
                const std::string name = stepper->accessibleName().toStdString() +
                                         (atMinimum ? " at its minimum" : " at its maximum") +
                                         (dark ? ", dark" : ", light");
                // INT_MIN and INT_MAX lie past any stepper's range; the assertions below require
                // that setValue lands on that end of the stepper's own range.
                stepper->setValue(atMinimum ? INT_MIN : INT_MAX);
                QToolButton& idle = atMinimum ? stepper->decrement() : stepper->increment();
                QToolButton& able = atMinimum ? stepper->increment() : stepper->decrement();
                ASSERT_FALSE(idle.isEnabled()) << name;
                ASSERT_TRUE(able.isEnabled()) << name;
                // The sign in the middle of each button, away from its border.
                const auto sign = [](QToolButton& button) {
                    const QImage image = button.grab().toImage();
                    // The middle half of the button, a quarter in from each side, keeps the border
                    // out of the measurement.
                    const QRect middle(image.width() / 4, image.height() / 4, image.width() / 2,
                                       image.height() / 2);
                    return strongestContrast(image, middle);
                };
                const double faint = sign(idle);
                const double plain = sign(able);
                // The usable sign needs a ratio of at least 3, and the disabled sign must stay
                // under 60% of it: beside a 4.5, below 2.7.
                EXPECT_GE(plain, 3.0) << name;
                EXPECT_LT(faint, plain * 0.6) << name << ": " << faint << " beside " << plain;
                if (stepper->accessibleName() == "Nudge tmux after") {
                    EXPECT_FALSE(
                        testkit::saveScreenshot(
                            *stepper, "settings",
                            QString("stepper-%1-%2")
                                .arg(atMinimum ? "minimum" : "maximum", dark ? "dark" : "light"),
                            dark ? QColor(0x1C1C1E) : QColor(Qt::white))
                            .isNull());
                }
            }
        }
    }
}

// The arrow of "Add running app…" lies beside its title, not over its last letters.
TEST_F(SettingsFormTest, TheRunningAppButtonDrawsItsArrowBesideItsTitle) {
    form().resize(SettingsForm::kWidth, SettingsForm::kMinimumHeight);
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    QAbstractButton* button = nullptr;
    for (QAbstractButton* candidate : list(0).findChildren<QAbstractButton*>()) {
        if (candidate->accessibleName() == "Add running app…") {
            button = candidate;
        }
    }
    ASSERT_NE(button, nullptr);
    // Fixing the size keeps both grabs the same size once the title is gone, so they can be
    // compared pixel by pixel.
    button->setFixedSize(button->size());
    const QImage titled = button->grab().toImage();
    button->setText(QString());
    const QImage untitled = button->grab().toImage();
    // The title is what the text adds; the arrow is what stands out inside the bezel without it.
    const QRect inside = untitled.rect().adjusted(4, 4, -4, -4);
    const QColor bezel = commonest(untitled, inside);
    QRect title;
    QRect arrow;
    // Each pixel that differs between the two grabs widens the title's box. Each pixel inside the
    // 4-pixel inset with a contrast of 2 or more against the bezel widens the arrow's box.
    for (int y = 0; y < titled.height(); ++y) {
        for (int x = 0; x < titled.width(); ++x) {
            if (titled.pixel(x, y) != untitled.pixel(x, y)) {
                title |= QRect(x, y, 1, 1);
            }
            if (inside.contains(x, y) && contrast(untitled.pixelColor(x, y), bezel) >= 2) {
                arrow |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(title.isEmpty());
    ASSERT_FALSE(arrow.isEmpty());
    // Beside it: to its right, and level with it, not tucked under its last letters.
    const double titleMiddle = (title.top() + title.bottom()) / 2.0;
    const double arrowMiddle = (arrow.top() + arrow.bottom()) / 2.0;
    // The arrow must start past the title's last column, with the two vertical middles no more
    // than 2 pixels apart.
    EXPECT_GT(arrow.left(), title.right())
        << "title to x " << title.right() << ", arrow from x " << arrow.left();
    EXPECT_LE(std::abs(arrowMiddle - titleMiddle), 2.0)
        << "title's middle at y " << titleMiddle << ", arrow's at " << arrowMiddle;
}

// The form's scroll bar follows the look like the page beside it, through a change of look, with
// a thumb plain to see against its track.
TEST_F(SettingsFormTest, TheScrollBarFollowsTheLook) {
    runtime::ManualClock clock;
    Animator animator(clock, Animator::Pace::instant);
    LookEnvironment environment(Look{Appearance::light, false, false}, animator);
    environment.install(form());
    form().resize(SettingsForm::kWidth, SettingsForm::kMinimumHeight);
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    const QScrollBar& bar = *form().verticalScrollBar();
    ASSERT_TRUE(bar.isVisible());
    // The bar's rectangle in the form is doubled to address the screenshot's pixels, which this
    // arithmetic takes to be at twice the widget's units.
    const QRect area(bar.mapTo(&form(), QPoint(0, 0)) * 2, bar.size() * 2);
    for (const bool dark : {false, true}) {
        const QString name = QString("scroll-bar-%1").arg(dark ? "dark" : "light");
        SCOPED_TRACE(name.toStdString());
        environment.setLook(Look{dark ? Appearance::dark : Appearance::light, false, false});
        const QImage image =
            testkit::saveScreenshot(form(), "settings", name, testkit::windowBackdrop(dark));
        ASSERT_FALSE(image.isNull());
        // Average lightness on QColor's 0 to 255 scale must be under 100 in the dark look and over
        // 170 in the light one.
        int lightness = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                lightness += image.pixelColor(x, y).lightness();
            }
        }
        lightness /= area.width() * area.height();
        if (dark) {
            EXPECT_LT(lightness, 100);
        } else {
            EXPECT_GT(lightness, 170);
        }
        // Down the middle of the bar, scrolled to the end: where the thumb was at the top, the
        // track shows now, and the other way round at the end.
        QScrollBar& scroll = *form().verticalScrollBar();
        // Scrolling to the end moves the thumb, so the middle-column pixels that differ between
        // the two images are where thumb and track traded places.
        scroll.setValue(scroll.maximum());
        const QImage scrolled = testkit::saveScreenshot(form(), "settings", name + "-end",
                                                        testkit::windowBackdrop(dark));
        // Scrolled back to the top, so the next look's first screenshot shows the thumb where this
        // one did.
        scroll.setValue(scroll.minimum());
        std::vector<double> contrasts;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QColor top = image.pixelColor(area.center().x(), y);
            const QColor end = scrolled.pixelColor(area.center().x(), y);
            if (top != end) {
                contrasts.push_back(contrast(top, end));
            }
        }
        ASSERT_FALSE(contrasts.empty());
        // The median contrast, found with nth_element, stands for thumb against track and is not
        // pulled by a few outlying pixels. It must reach 3.
        std::ranges::nth_element(contrasts, contrasts.begin() + contrasts.size() / 2);
        const double thumb = contrasts[contrasts.size() / 2];
        std::cout << name.toStdString() << ": thumb against track " << thumb << ":1\n";
        EXPECT_GE(thumb, 3.0);
    }
}

} // namespace
} // namespace wyndlark::ui
