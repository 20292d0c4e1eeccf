/*
 * Renders the settings form, and its network section alone, into screenshot files for the light
 * and dark appearances. It uses a simulated machine with two running apps, and fakes for the login
 * item, the hotspot secret store, location permission, network probes and the settings hub. Each
 * pass builds a fresh ManagerFixture and SettingsForm and installs a LookEnvironment with an
 * instant Animator, so the looks are final before painting. It then drives the form into a state
 * and sizes the page to its layout's height at SettingsForm::kWidth before saving. Loads and saves
 * finish later, so the tests pump events with pumpUntil between states.
 */
#include "app/network/LocationPermission.h"
#include "app/shell/login/LoginItem.h"
#include "app/ui/brand/Animator.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/settings/BundleListEditor.h"
#include "app/ui/settings/SettingsForm.h"
#include "app/ui/settings/network/HotspotPasswordEditor.h"
#include "app/ui/settings/network/NetworkSection.h"
#include "platform/machine/WorkspaceApps.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/FakeHelperCoverage.h"
#include "support/FakeHotspotSecretStore.h"
#include "support/SimulatedMachine.h"
#include "support/ui/FakeNetworkProbes.h"
#include "support/ui/FakeSettingsHub.h"
#include "support/ui/ManagerFixture.h"
#include "support/ui/Screenshot.h"

#include <QLayout>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

// The program each simulated app runs: a shell loop that sleeps until it gets TERM and then exits
// 0, so the app keeps running until killMachine-wide cleanup at the end.
const QStringList kStays = {"/bin/sh", "-c", "trap 'exit 0' TERM; while :; do sleep 0.05; done"};

// The form in each appearance: the preset chips with the default and an error, the update notice,
// two refusals and a would-freeze list; the agents with and without the idle stepper; battery and
// thermal; an app list with an identifier no application answers to ("tool"), and the running-app
// menu with nothing to offer.
TEST(SettingsScreenshotsTest, TheFormInEachAppearance) {
    testkit::SimulatedMachine machine;
    ASSERT_TRUE(machine.error().isEmpty());
    // The two display names sort "Sketch Pad" before "Writer", which is the order the would-freeze
    // text below expects.
    for (const auto& [id, name] : {std::pair{"com.example.Writer", "Writer"},
                                   std::pair{"com.example.Sketch", "Sketch Pad"}}) {
        ASSERT_EQ(machine.sim(QStringList{"app", "install", id, "--name", name, "--"} + kStays), 0);
        ASSERT_EQ(machine.sim({"app", "launch", id}), 0);
    }
    Config config;
    // An empty freeze list with freezeAllApps set is what makes both running apps appear in the
    // would-freeze line.
    config.freezeList = {};
    config.freezeAllApps = true;
    // No app is installed under this identifier, so it is the entry no application answers to.
    config.agentList = {"com.example.tool"};
    config.lidCloseDefaultsNotice = LidCloseDefaultsChange{true, true};
    // Four renders: {light, dark} × {without, with the idle rule}. The one config is changed
    // before each fixture is built, so every fixture starts from the flag of its own pass.
    for (const bool dark : {false, true}) {
        for (const bool idleRule : {false, true}) {
            config.endWhenAgentsIdle = idleRule;
            testkit::ManagerFixture fixture(config);
            // The fakes answer with these texts, which gives the form the two refusals to show.
            fixture.display.refusalText = "macOS refused to set the brightness";
            fixture.keyboard.refusalText = "macOS refused to set the backlight";
            LoginItem loginItem(std::make_unique<testkit::FakeLoginItem>(), "install");
            runtime::ManualClock clock;
            // A ManualClock that nobody advances, with the instant pace, so every transition is
            // already at its end when the page is grabbed.
            Animator instant(clock, Animator::Pace::instant);
            LookEnvironment environment(Look{dark ? Appearance::dark : Appearance::light}, instant);
            testkit::FakeHotspotSecretStore secrets;
            LocationPermission location(platform::LocationAuthorization::authorizedAlways, [] {});
            testkit::FakeNetworkProbes network;
            // No settings hub is passed here (nullptr); the network test passes one to supply the
            // current network.
            SettingsForm form({*fixture.manager, *fixture.configFile, loginItem, secrets, location,
                               nullptr, false, network.probes()});
            environment.install(form);
            form.show();
            // The running-app names arrive asynchronously, so events are pumped until the text
            // matches; on a timeout the stream prints the text actually shown.
            ASSERT_TRUE(testkit::pumpUntil([&] {
                return form.wouldFreezeText() == "Would freeze now: Sketch Pad, Writer";
            })) << form.wouldFreezeText().toStdString();
            // The form's top with a refused preset's message under the chips.
            for (QLineEdit* field : form.findChildren<QLineEdit*>()) {
                // The field is found by its accessible name. Emitting returnPressed directly runs
                // its submit path without a key event, and "31d" is the entry meant to be refused.
                if (field->accessibleName() == "Add preset") {
                    field->setText("31d");
                    emit field->returnPressed();
                }
            }
            QWidget& page = *form.widget();
            // The height comes from the layout at the fixed width, so the whole page fits in one
            // image with nothing clipped or scrolled.
            page.resize(SettingsForm::kWidth,
                        page.layout()->totalHeightForWidth(SettingsForm::kWidth));
            const QString appearance = dark ? "dark" : "light";
            // Gives names such as "form-plain-light" and "form-idle-rule-dark".
            const QImage image = testkit::saveScreenshot(
                page, "settings",
                QString("form-%1-%2").arg(idleRule ? "idle-rule" : "plain", appearance),
                testkit::windowBackdrop(dark));
            ASSERT_FALSE(image.isNull());

            // The menu is shot once per appearance, in the pass without the idle rule.
            if (!idleRule) {
                // With every running application listed, the menu has nothing to offer.
                BundleListEditor& agents = *form.findChildren<BundleListEditor*>().at(1);
                // The list now holds both running apps' identifiers, plus "tool".
                agents.setItems({"com.example.tool", "com.example.Writer", "com.example.Sketch"});
                agents.buildRunningMenu();
                QMenu& menu = agents.runningMenu();
                // The menu is its own popup, so it needs the environment installed on it to get
                // the look.
                environment.install(menu);
                menu.adjustSize();
                const QImage shot = testkit::saveScreenshot(
                    menu, "settings", "running-menu-" + appearance, testkit::windowBackdrop(dark));
                ASSERT_FALSE(shot.isNull());
                // Qt's own menu takes the look like the form around it.
                if (dark) {
                    // The thresholds only separate a dark background from a light one.
                    EXPECT_LT(testkit::backgroundLightness(shot), 90);
                } else {
                    EXPECT_GT(testkit::backgroundLightness(shot), 180);
                }
            }
        }
    }
    // Stops the apps launched above so their loops don't outlive the test.
    platform::WorkspaceApps::killAll(machine.root());
}

// The network section in each appearance and each state a person sees: the current network with
// "Use this network" and the keychain row, the notice of a password another build saved,
// "Saving…", "Saved", Location denied, and two tmux targets.
TEST(SettingsScreenshotsTest, TheNetworkRowsInEachAppearance) {
    testkit::SimulatedMachine machine;
    ASSERT_TRUE(machine.error().isEmpty());
    for (const bool dark : {false, true}) {
        Config config;
        // The configured hotspot is "Home" while the hub reports "Office", so the current network
        // differs from the saved one and "Use this network" shows.
        config.hotspotSSID = "Home";
        config.tmuxTargets = {"main:1.0", "agents:2"};
        testkit::ManagerFixture fixture(config);
        LoginItem loginItem(std::make_unique<testkit::FakeLoginItem>(), "install");
        testkit::FakeNetworkProbes network;
        testkit::FakeHotspotSecretStore secrets;
        // Loading the stored password fails with a keychain error; that failure is what puts the
        // notice on the field.
        secrets.loadAnswer = std::unexpected(KeychainError{-25308});
        // What a save reports back: a change for "Home".
        secrets.writeAnswer = HotspotPasswordChange{"Home", std::nullopt};
        LocationPermission location(platform::LocationAuthorization::authorizedAlways, [] {});
        testkit::FakeSettingsHub hub;
        hub.ssid = "Office";
        runtime::ManualClock clock;
        Animator instant(clock, Animator::Pace::instant);
        LookEnvironment environment(Look{dark ? Appearance::dark : Appearance::light}, instant);
        SettingsForm form({*fixture.manager, *fixture.configFile, loginItem, secrets, location,
                           &hub, false, network.probes()});
        environment.install(form);
        form.show();
        // The screenshot is of the section's parent box, so its header and footer are included.
        NetworkSection& section = *form.findChild<NetworkSection*>();
        QWidget& box = *section.parentWidget();
        QWidget& page = *form.widget();
        page.resize(SettingsForm::kWidth, page.layout()->totalHeightForWidth(SettingsForm::kWidth));
        const auto shoot = [&](const QString& state) {
            // The page first: it gives the rows the colours of its appearance.
            (void)page.grab();
            // The box is sized to its own height for that width before each shot, because its
            // content changes height between states.
            box.resize(SettingsForm::kWidth - 40, box.heightForWidth(SettingsForm::kWidth - 40));
            // Names such as "network-saving-dark".
            const QString name = "network-" + state + (dark ? "-dark" : "-light");
            ASSERT_FALSE(
                testkit::saveScreenshot(box, "settings", name, testkit::windowBackdrop(dark))
                    .isNull());
        };
        const HotspotPasswordField& field = section.password().field();
        ASSERT_TRUE(testkit::pumpUntil(
            [&] { return field.notice.has_value() && hub.systemStatus.wifiSSID() == "Office"; }));
        shoot("current-unreadable");

        // Closing the writes holds the save in flight, so "Saving…" can be captured; opening them
        // lets it finish.
        secrets.writes.close();
        section.password().setPassword("hotspot password");
        section.password().savePassword();
        shoot("saving");
        secrets.writes.open();
        ASSERT_TRUE(testkit::pumpUntil([&] { return !field.saving; }));
        shoot("saved");

        // The system's answer is delivered directly, and the shot follows with no pumping.
        location.locationManagerDidChangeAuthorization(platform::LocationAuthorization::denied);
        shoot("location-denied");
    }
}

} // namespace
} // namespace wyndlark::ui
