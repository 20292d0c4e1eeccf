/*
 * Tests the settings window's app section and the rule that picks the login item note.
 * LoginItemNote::of is checked as a pure table. The fixture builds one AppSection lazily on the
 * first call to section(). It sits over a manager fixture, a config editor, a LoginItem on a fake
 * service that starts NotRegistered, fake settings updates and a scripted helper registration.
 * Tests steer these fakes and then read the section back through its visible labels and through
 * buttons found by their titles.
 */
#include "app/ui/settings/AppSection.h"
#include "app/shell/login/LoginItem.h"
#include "app/ui/components/LimeSwitch.h"
#include "app/ui/settings/ConfigEditor.h"
#include "app/ui/settings/HelperRemovalRow.h"
#include "app/ui/settings/LoginItemNote.h"
#include "app/ui/settings/SettingsUpdates.h"
#include "support/EventLoop.h"
#include "support/FakeHelperCoverage.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ScriptedHelper.h"
#include "support/ui/FakeSettingsUpdates.h"
#include "support/ui/ManagerFixture.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

using platform::ServiceManagementError;

TEST(LoginItemNoteTest, AnErrorThenApprovalThenAWishMacOSDoesNotCarryOut) {
    const QString approval = "Waiting for approval in System Settings > General > Login Items. "
                             "Turn the switch off to withdraw it.";
    // An error note outranks any status, whatever the wish. The approval note shows with or
    // without the wish. NotRegistered, NotFound and Unknown produce a note only when launch at
    // login is wanted, and Enabled never produces one.
    const struct {
        std::optional<QString> error;
        LoginItemStatus status;
        bool launchAtLogin;
        std::optional<LoginItemNote> note;
    } cases[] = {
        {"the machine refuses", LoginItemStatus::RequiresApproval{}, true,
         LoginItemNote{"Login item: the machine refuses"}},
        {"the machine refuses", LoginItemStatus::Enabled{}, false,
         LoginItemNote{"Login item: the machine refuses"}},
        {std::nullopt, LoginItemStatus::RequiresApproval{}, false, LoginItemNote{approval, true}},
        {std::nullopt, LoginItemStatus::RequiresApproval{}, true, LoginItemNote{approval, true}},
        {std::nullopt, LoginItemStatus::NotRegistered{}, true,
         LoginItemNote{"Login item: macOS reports it not registered. Turn the switch on to "
                       "register it again."}},
        {std::nullopt, LoginItemStatus::NotFound{}, true,
         LoginItemNote{"Login item: macOS reports it not found by macOS. Turn the switch on to "
                       "register it again."}},
        {std::nullopt, LoginItemStatus::Unknown{9}, true,
         LoginItemNote{"Login item: macOS reports it unknown status 9. Turn the switch on to "
                       "register it again."}},
        {std::nullopt, LoginItemStatus::Enabled{}, true, std::nullopt},
        {std::nullopt, LoginItemStatus::NotRegistered{}, false, std::nullopt},
        {std::nullopt, LoginItemStatus::Unknown{9}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        // The trace names the failing row by its status and whether the wish was set.
        SCOPED_TRACE(c.status.description().toStdString() + (c.launchAtLogin ? " wanted" : ""));
        EXPECT_EQ(LoginItemNote::of(c.error, c.status, c.launchAtLogin), c.note);
    }
}

using FakeUpdates = testkit::FakeSettingsUpdates;

class AppSectionTest : public ::testing::Test {
protected:
    AppSectionTest() {
        auto service = std::make_unique<testkit::FakeLoginItem>();
        // The raw pointer is taken before ownership moves into LoginItem, so tests can keep
        // steering the fake; it stays valid as long as m_loginItem lives.
        m_loginService = service.get();
        m_loginService->current = LoginItemStatus::NotRegistered{};
        m_loginItem = std::make_unique<LoginItem>(std::move(service), QStringLiteral("install"));
    }

    // openSetup is used only on the call that builds the section. Later calls ignore it until
    // m_section is reset.
    AppSection& section(std::function<void()> openSetup = {}) {
        if (!m_section) {
            m_section = std::make_unique<AppSection>(AppSectionInputs{
                .manager = *m_fixture.manager,
                .editor = m_editor,
                .loginItem = *m_loginItem,
                .updates = &m_updates,
                .openSetup = std::move(openSetup),
                .removal = std::make_unique<HelperRemovalModel>(
                    std::make_shared<testkit::ScriptedTransport>(), m_helper),
                .configPath = m_fixture.configPath(),
                .buildLabel = QStringLiteral("2.1 (37)"),
            });
        }
        return *m_section;
    }
    // This takes the first LimeSwitch found, so it relies on the launch-at-login switch being the
    // only switch in the section.
    LimeSwitch& launchAtLogin() { return *section().findChild<LimeSwitch*>(); }
    // Gives the first button whose text matches exactly, or nullptr when none does.
    QPushButton* button(const QString& title) {
        for (QPushButton* button : section().findChildren<QPushButton*>()) {
            if (button->text() == title) {
                return button;
            }
        }
        return nullptr;
    }
    // The texts a person sees, in their order.
    QStringList visibleTexts() {
        QStringList texts;
        for (QLabel* label : section().findChildren<QLabel*>()) {
            // Visibility is judged relative to the section, so the check works while the section
            // has never been shown.
            if (label->isVisibleTo(&section()) && !label->text().isEmpty()) {
                texts << label->text();
            }
        }
        return texts;
    }
    // Applies the change straight to the manager rather than through m_editor, as another part of
    // the application would.
    void setElsewhere(const std::function<void(Config&)>& change) {
        Config config = m_fixture.manager->config();
        change(config);
        m_fixture.manager->setConfig(config);
    }

    // Members initialise in declaration order: m_editor's initializer dereferences m_fixture, so
    // the fixture must come first.
    testkit::ManagerFixture m_fixture;
    ConfigEditor m_editor{*m_fixture.manager, *m_fixture.configFile};
    testkit::FakeLoginItem* m_loginService = nullptr;
    std::unique_ptr<LoginItem> m_loginItem;
    FakeUpdates m_updates;
    std::shared_ptr<testkit::ScriptedRegistration> m_helper =
        std::make_shared<testkit::ScriptedRegistration>();
    // Declared last, the section is destroyed first, before the editor, login item, updates and
    // helper it was built over.
    std::unique_ptr<AppSection> m_section;
};

TEST_F(AppSectionTest, TheSwitchShowsWhatMacOSReportsAndSavesOnlyAnAcceptedChange) {
    setElsewhere([](Config& config) { config.launchAtLogin = true; });
    // The stored wish is true, but the switch follows the status the service reports, which is
    // NotRegistered.
    EXPECT_FALSE(launchAtLogin().isChecked()) << "the wish alone does not turn it on";
    EXPECT_TRUE(visibleTexts().contains("Login item: macOS reports it not registered. Turn the "
                                        "switch on to register it again."));

    // Refused: nothing saved, the switch goes back, the error goes first.
    m_loginService->registerFailure =
        ServiceManagementError{ServiceManagementError::Code::denied, "login.plist", "no"};
    // The click asks the fake to register, and the fake fails with registerFailure.
    launchAtLogin().click();
    EXPECT_FALSE(launchAtLogin().isChecked());
    EXPECT_FALSE(m_fixture.savedConfig());
    const QString error = "Login item: " + m_loginService->registerFailure->description();
    EXPECT_TRUE(visibleTexts().contains(error));
    EXPECT_EQ(button("Open Login Items")->isVisibleTo(&section()), false);

    // Accepted, waiting for approval: on, saved with this install, and the way to approve it.
    m_loginService->registerFailure.reset();
    m_loginService->current = LoginItemStatus::RequiresApproval{};
    // This time registration succeeds and the status becomes RequiresApproval, so the change is
    // accepted and saved.
    launchAtLogin().click();
    EXPECT_TRUE(launchAtLogin().isChecked());
    ASSERT_TRUE(m_fixture.savedConfig());
    EXPECT_EQ(m_fixture.savedConfig()->launchAtLoginInstall, "install");
    EXPECT_FALSE(visibleTexts().contains(error));
    EXPECT_TRUE(visibleTexts().contains("Waiting for approval in System Settings > General > "
                                        "Login Items. Turn the switch off to withdraw it."));
    button("Open Login Items")->click();
    EXPECT_EQ(m_loginService->settingsOpened, 1);

    // Approved in System Settings, seen at the next read: no note.
    m_loginService->current = LoginItemStatus::Enabled{};
    // refresh rereads the service's status, standing in for the next read after approval in System
    // Settings.
    m_loginItem->refresh();
    EXPECT_TRUE(launchAtLogin().isChecked());
    EXPECT_FALSE(button("Open Login Items")->isVisibleTo(&section()));
    EXPECT_FALSE(visibleTexts().join("\n").contains("Login item"));
}

TEST_F(AppSectionTest, CheckForUpdatesDuringASessionOnlyRefreshesAndOtherwiseAsksTheFramework) {
    const struct {
        const char* what;
        bool available;
        bool session;
        bool controller;
        bool enabled;
        int refreshes;
        int userChecks;
        QStringList lines;
    } cases[] = {
        {"a session runs", true, true, true, true, 1, 0, {}},
        {"no session", true, false, true, true, 0, 1, {"info: updates: checked by the user"}},
        {"no controller", true, false, false, true, 0, 0, {}},
        {"not the installed app", false, false, false, false, 0, 0, {}},
    };
    // Each row sets the fakes, zeroes the counters and emits changed so that the section rereads
    // the updates state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_updates.available = c.available;
        m_updates.session = c.session;
        m_updates.controller = c.controller;
        m_updates.refreshes = 0;
        m_updates.userChecks = 0;
        emit m_updates.changed();
        // The capture starts after the emit, so only log lines caused by the click are compared.
        testkit::LogCapture log;
        QPushButton* check = button("Check for updates");
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->isEnabled(), c.enabled);
        check->click();
        EXPECT_EQ(m_updates.refreshes, c.refreshes);
        EXPECT_EQ(m_updates.userChecks, c.userChecks);
        EXPECT_EQ(log.tagged(), c.lines);
        EXPECT_TRUE(visibleTexts().contains(
            c.available ? "Updates itself every hour. It never cuts a session: with one running, "
                          "the update waits for it to end."
                        : "Updates are only checked in the installed app."));
    }
}

TEST_F(AppSectionTest, ShowsThePendingVersionTheBuildAndWhereTheConfigurationIs) {
    int setups = 0;
    // This call builds the section, so the counting callback is the one used for setup.
    section([&] { ++setups; });
    EXPECT_FALSE(visibleTexts().join("\n").contains("is available"));
    m_updates.pending = "2.2";
    emit m_updates.changed();
    EXPECT_TRUE(visibleTexts().contains("Version 2.2 is available."));
    EXPECT_TRUE(visibleTexts().contains("2.1 (37)"));
    EXPECT_TRUE(visibleTexts().contains(m_fixture.configPath()));
    button("Open setup assistant")->click();
    EXPECT_EQ(setups, 1);
    m_updates.pending.reset();
    emit m_updates.changed();
    EXPECT_FALSE(visibleTexts().join("\n").contains("is available"));

    // After the reset, button() builds a new section with no openSetup, so that section has no
    // setup button.
    m_section.reset();
    EXPECT_EQ(button("Open setup assistant"), nullptr) << "only when there is a way to it";
}

TEST_F(AppSectionTest, TheRemovalWaitsForTheSessionToEnd) {
    QPushButton* remove = button("Remove helper");
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isEnabled());
    // Once the manager runs a session, the removal button disables and its explanation shows.
    testkit::finish(m_fixture.manager->start(600));
    ASSERT_TRUE(m_fixture.manager->isActive());
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_TRUE(visibleTexts().contains("End the session before removing the helper."));
}

} // namespace
} // namespace wyndlark::ui
