/*
 * Screenshots the phone-alerts and app sections of the settings form in each state they can show,
 * once per appearance. SectionsScene builds one form over fakes and keeps them as public members
 * so a test can change their answers between shots. These are a message sender that can hold or
 * fail sends, a scripted helper transport with a gate, a scripted registration, fake updates and a
 * fake login item. save crops to the section's box and names the file after the state and
 * appearance. Each test steps through states in order, each step building on what the last left
 * behind, and pumps events wherever the work finishes later.
 */
#include "app/alerts/PhoneAlerts.h"
#include "app/network/LocationPermission.h"
#include "app/shell/login/LoginItem.h"
#include "app/ui/brand/Animator.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/components/LimeSwitch.h"
#include "app/ui/settings/AppSection.h"
#include "app/ui/settings/HelperRemovalRow.h"
#include "app/ui/settings/PhoneAlertsSection.h"
#include "app/ui/settings/SettingsForm.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/FakeHelperCoverage.h"
#include "support/FakeHotspotSecretStore.h"
#include "support/FakeMessageSender.h"
#include "support/ScriptedHelper.h"
#include "support/SimulatedMachine.h"
#include "support/ui/FakeNetworkProbes.h"
#include "support/ui/FakeSettingsUpdates.h"
#include "support/ui/ManagerFixture.h"
#include "support/ui/Screenshot.h"

#include <QLayout>
#include <QPushButton>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

using platform::ServiceManagementError;

// A settings form over fakes for everything its last two sections read, in one appearance.
class SectionsScene {
public:
    // Members initialise in declaration order, so the public fakes and m_instant exist before
    // m_environment is built from m_instant, and the body can use all of them.
    explicit SectionsScene(bool dark)
        : m_dark(dark)
        , m_environment(Look{dark ? Appearance::dark : Appearance::light}, m_instant) {
        // A raw pointer to the fake is kept before ownership moves into LoginItem, so tests can
        // change what it reports later; it starts out not registered.
        auto login = std::make_unique<testkit::FakeLoginItem>();
        loginService = login.get();
        loginService->current = LoginItemStatus::NotRegistered{};
        loginItem = std::make_unique<LoginItem>(std::move(login), QStringLiteral("install"));
        // The five inputs the form needs are given in the braces; the optional ones are set field
        // by field before the form is built.
        SettingsFormInputs inputs{*fixture.manager, *fixture.configFile, *loginItem, secrets,
                                  location};
        inputs.network = network.probes();
        inputs.alerts = &alerts;
        // The detected handle is fixed, which gives the alerts section a handle to suggest.
        inputs.detectHandle = [] { return QStringLiteral("ana@icloud.com"); };
        // Automation always reports granted here, so failures come only from the sender.
        inputs.checkAutomation = [](bool) { return AutomationStatus::granted; };
        inputs.updates = &updates;
        inputs.openSetup = [] {};
        inputs.helperTransport = transport;
        inputs.helperRegistration = registration;
        inputs.buildLabel = QStringLiteral("2.1 (37)");
        // The form is built last, once every input is set.
        form = std::make_unique<SettingsForm>(inputs);
        m_environment.install(*form);
        form->show();
        QWidget& page = *form->widget();
        page.resize(SettingsForm::kWidth, page.layout()->totalHeightForWidth(SettingsForm::kWidth));
        // The page colours its texts for the appearance as it paints.
        page.grab();
    }

    // Writes the section that holds `rows` (its header and footer too) as it is now.
    void save(QWidget& rows, const QString& state) {
        // The rows' parent is the box that also holds the section's header and footer.
        QWidget& box = *rows.parentWidget();
        box.adjustSize();
        // Sized to its height at the fixed width after adjustSize, since the state may have
        // changed how tall the section is.
        box.resize(SettingsForm::kWidth - 40, box.heightForWidth(SettingsForm::kWidth - 40));
        const QString name = state + (m_dark ? "-dark" : "-light");
        ASSERT_FALSE(testkit::saveScreenshot(box, "settings", name, testkit::windowBackdrop(m_dark))
                         .isNull())
            << name.toStdString();
    }
    // Returns the first push button in the form whose text matches exactly. On a miss it records a
    // non-fatal failure and returns some button so the caller still gets a reference.
    QPushButton& button(const QString& title) {
        for (QPushButton* button : form->findChildren<QPushButton*>()) {
            if (button->text() == title) {
                return *button;
            }
        }
        ADD_FAILURE() << "no button " << title.toStdString();
        return *form->findChild<QPushButton*>();
    }

    // Default configuration; the app-section test changes it through the manager.
    testkit::ManagerFixture fixture;
    testkit::FakeHotspotSecretStore secrets;
    LocationPermission location{platform::LocationAuthorization::authorizedAlways, [] {}};
    testkit::FakeNetworkProbes network;
    testkit::FakeMessageSender sender;
    runtime::ManualClock clock;
    // The alerts read the manager's current config through this lambda on each call. They are
    // declared after fixture so the lambda's target exists.
    PhoneAlerts alerts{[this] { return fixture.manager->config(); },
                       sender,
                       [] { return true; },
                       [] { return true; },
                       clock,
                       [] { return QStringLiteral("Ana's Mac"); }};
    // Not owning; loginItem owns the fake.
    testkit::FakeLoginItem* loginService = nullptr;
    std::unique_ptr<LoginItem> loginItem;
    testkit::FakeSettingsUpdates updates;
    // Shared so the form's helper inputs and the test drive the same scripted objects.
    std::shared_ptr<testkit::ScriptedTransport> transport =
        std::make_shared<testkit::ScriptedTransport>();
    std::shared_ptr<testkit::ScriptedRegistration> registration =
        std::make_shared<testkit::ScriptedRegistration>();
    std::unique_ptr<SettingsForm> form;

private:
    bool m_dark;
    // A separate clock for animations, apart from the one PhoneAlerts uses.
    runtime::ManualClock m_animationClock;
    Animator m_instant{m_animationClock, Animator::Pace::instant};
    LookEnvironment m_environment;
};

TEST(SettingsSectionsScreenshotsTest, PhoneAlertsInEachState) {
    testkit::SimulatedMachine machine;
    ASSERT_TRUE(machine.error().isEmpty());
    for (const bool dark : {false, true}) {
        SectionsScene scene(dark);
        auto& section = *scene.form->findChild<PhoneAlertsSection*>();
        // With a detected handle and none set, the section starts by suggesting it.
        ASSERT_TRUE(section.model().showsSuggestion());
        scene.save(section, "alerts-suggestion");

        // A handle with nothing after "@" gives the invalid state.
        section.model().setHandle("ana@");
        scene.save(section, "alerts-invalid");

        section.model().setHandle("ana@example.com");
        scene.save(section, "alerts-untested");
        // While hold is set, the sender keeps each send pending until releaseOne, so the "Sending"
        // state can be captured.
        scene.sender.hold = true;
        scene.button("Send test").click();
        // Waits until the sender has taken the message, which means the status is now sending.
        ASSERT_TRUE(testkit::pumpUntil([&] { return !scene.sender.held.empty(); }));
        scene.save(section, "alerts-sending");
        scene.sender.releaseOne();
        // Done once a status exists that is no longer Sending.
        ASSERT_TRUE(testkit::pumpUntil([&] {
            return scene.alerts.status().has_value() &&
                   !scene.alerts.status()->is<PhoneAlertStatus::Sending>();
        }));
        scene.save(section, "alerts-sent");

        // With hold off, each failing send finishes without a release.
        scene.sender.hold = false;
        const std::pair<PhoneAlertError, QString> failures[] = {
            {PhoneAlertError::NoIMessageAccount{}, "alerts-no-account"},
            {PhoneAlertError::other("osascript exited with 1"), "alerts-other"},
            {PhoneAlertError::AutomationDenied{}, "alerts-automation-help"},
        };
        for (const auto& [failure, state] : failures) {
            // The next send fails with this error; the wait below matches the Failed status
            // carrying exactly that error.
            scene.sender.failures = {failure};
            scene.button("Send test").click();
            ASSERT_TRUE(testkit::pumpUntil([&] {
                return scene.alerts.status() == PhoneAlertStatus(PhoneAlertStatus::Failed{failure});
            }));
            scene.save(section, state);
        }
        // AutomationDenied was the last failure, and it leaves the section showing the automation
        // help.
        ASSERT_TRUE(section.model().showsAutomationHelp());
    }
}

TEST(SettingsSectionsScreenshotsTest, TheAppSectionInEachState) {
    testkit::SimulatedMachine machine;
    ASSERT_TRUE(machine.error().isEmpty());
    for (const bool dark : {false, true}) {
        SectionsScene scene(dark);
        auto& section = *scene.form->findChild<AppSection*>();
        auto& removal = scene.form->findChild<HelperRemovalRow*>()->model();
        // Starts a removal and keeps the task alive through markFinished until it reports done,
        // pumping events until then.
        const auto removeNow = [&] {
            auto removing = removal.remove();
            bool finished = false;
            auto watching = testkit::markFinished(std::move(removing), finished);
            ASSERT_TRUE(testkit::pumpUntil([&] { return finished; }));
        };
        // Each change is followed by the changed signal, which is what makes the section read the
        // fake again.
        scene.updates.pending = "2.2";
        emit scene.updates.changed();
        scene.save(section, "app-idle-pending");
        scene.updates.pending.reset();
        // No updates available gives the not-installed state; it is restored before the next
        // steps.
        scene.updates.available = false;
        emit scene.updates.changed();
        scene.save(section, "app-not-installed");
        scene.updates.available = true;
        emit scene.updates.changed();

        // The notes, from the last to the first in precedence.
        auto config = scene.fixture.manager->config();
        // Launch at login is on while the fake still reports not registered, which gives the
        // lowest-precedence note.
        config.launchAtLogin = true;
        scene.fixture.manager->setConfig(config);
        scene.save(section, "app-note-not-registered");
        // refresh makes LoginItem read the fake's new status.
        scene.loginService->current = LoginItemStatus::RequiresApproval{};
        scene.loginItem->refresh();
        scene.save(section, "app-note-approval");
        // The next registration fails. Clicking the section's first switch tries to register, and
        // the error is checked at once, with no pumping.
        scene.loginService->registerFailure =
            ServiceManagementError{ServiceManagementError::Code::denied, "login.plist", "no"};
        scene.loginService->current = LoginItemStatus::NotRegistered{};
        scene.loginItem->refresh();
        section.findChild<LimeSwitch*>()->click();
        ASSERT_TRUE(scene.loginItem->error().has_value());
        scene.save(section, "app-note-error");

        // With the gate closed, the helper request waits, so the working state holds until one
        // request is waiting.
        scene.transport->gate.close();
        scene.button("Remove helper").click();
        ASSERT_TRUE(testkit::pumpUntil([&] { return scene.transport->gate.waiting() == 1; }));
        scene.save(section, "app-removal-working");
        // A reply with status 1 and a message ends the removal as refused.
        scene.transport->reply = HelperReply{1, "pmset: not permitted"};
        scene.transport->gate.open();
        ASSERT_TRUE(testkit::pumpUntil(
            [&] { return removal.phase().is<HelperRemovalModel::Phase::Done>(); }));
        scene.save(section, "app-removal-refused");

        // With no reply scripted, the helper gives no answer.
        scene.transport->reply.reset();
        removeNow();
        scene.save(section, "app-removal-unreachable");
        // The helper now replies with a default reply, but unregistering the service is refused.
        scene.transport->reply = HelperReply{};
        scene.registration->refusal =
            ServiceManagementError{ServiceManagementError::Code::denied, "helper.plist", "no"};
        removeNow();
        scene.save(section, "app-removal-unregister-failed");
        scene.registration->refusal.reset();
        // An unknown registration status.
        scene.registration->current = LoginItemStatus::Unknown{7};
        removeNow();
        scene.save(section, "app-removal-unknown");
        scene.registration->current = LoginItemStatus::Enabled{};
        // The registration reads as enabled, and as not registered after unregistering.
        // readRegistration picks up the enabled status before the removal runs.
        scene.registration->afterUnregister = LoginItemStatus::NotRegistered{};
        removal.readRegistration();
        removeNow();
        scene.save(section, "app-removal-removed");

        // Runs a session start to completion, which gives the section its session notice.
        testkit::finish(scene.fixture.manager->start(600));
        scene.save(section, "app-session-notice");
    }
}

} // namespace
} // namespace wyndlark::ui
