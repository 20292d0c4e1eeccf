#include "DesktopMachineTest.h"
#include "app/state/Config.h"
#include "helperkit/HelperConstants.h"
#include "platform/AppService.h"
#include "platform/OpenedURLs.h"

#include <QSocketNotifier>
#include <sys/inotify.h>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;

// Counts the times a file in a folder is replaced whole (renamed over), as every state file is
// written.
class Replacements {
public:
    Replacements(const QString& folder, QString name)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
        , m_name(std::move(name)) {
        EXPECT_GE(
            ::inotify_add_watch(m_fd.get(), QFile::encodeName(folder).constData(), IN_MOVED_TO), 0);
    }
    // The replacements so far.
    int count() {
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        while ((length = ::read(m_fd.get(), buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && QString::fromUtf8(event->name) == m_name) {
                    ++m_count;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        return m_count;
    }

private:
    UniqueFd m_fd;
    QString m_name;
    int m_count = 0;
};

class SetupEndToEndTest : public testkit::DesktopMachineTest {};

// A first launch with every other step granted asks only for launch at login; done, setup gives
// way to the settings window, whose controls write config.json, and which the panel's link opens
// again once closed; the next launch shows neither.
TEST_F(SetupEndToEndTest, TheFirstLaunchWalksThroughSetupIntoSettingsAndTheNextShowsNeither) {
    sim({"location", "set", "authorizedAlways"});
    sim({"notifications", "status", "2"});
    launch();
    const auto turnOn = waitFor(kButton, "Turn on Launch at login");
    ASSERT_TRUE(turnOn) << shown();
    const auto done = waitFor(kButton, "Done");
    ASSERT_TRUE(done) << shown();
    EXPECT_FALSE(done->enabled) << shown();

    ASSERT_TRUE(m_desktop.display().click(turnOn->extents.center()));
    EXPECT_TRUE(configHolds([](const Config& c) { return c.launchAtLogin; }));
    EXPECT_EQ(
        platform::AppService::mainApp(QString::fromUtf8(build::kBuildBundle), m_machine.root())
            .status(),
        platform::AppService::enabled);
    const auto enabledDone = waitForEnabled(kButton, "Done");
    ASSERT_TRUE(enabledDone) << shown();
    EXPECT_TRUE(m_desktop.saveGrab("setup", "desktop-complete"));
    ASSERT_TRUE(m_desktop.display().click(enabledDone->extents.center()));
    EXPECT_TRUE(waitForNo(kArea, "Wyndlark setup")) << shown();
    ASSERT_TRUE(waitFor(kArea, "Wyndlark Settings")) << shown();

    Replacements writes(m_state, "config.json");
    const auto mute = revealed("Wyndlark Settings", "check box", "Mute audio on lid close");
    ASSERT_TRUE(mute) << shown();
    ASSERT_TRUE(m_desktop.display().click(mute->extents.center()));
    EXPECT_TRUE(configHolds([](const Config& c) { return !c.muteOnLidClose; }));
    EXPECT_EQ(writes.count(), 1);

    const auto add = revealed("Wyndlark Settings", "text", "Add preset");
    ASSERT_TRUE(add) << shown();
    ASSERT_TRUE(m_desktop.display().click(add->extents.center()));
    type("Wyndlark Settings", {"9", "0", "Return"});
    EXPECT_TRUE(configHolds([](const Config& c) {
        return std::find(c.presets.begin(), c.presets.end(), 5400.0) != c.presets.end();
    }));
    // The new preset's chip, as the form shows it.
    EXPECT_TRUE(waitFor(kButton, "1h30m")) << shown();
    EXPECT_TRUE(m_desktop.saveGrab("settings", "desktop-after-setup"));

    // Closed as a person closes it, the settings window setup opened comes back from the panel.
    type("Wyndlark Settings", {"ctrl+w"});
    ASSERT_TRUE(waitForNo(kArea, "Wyndlark Settings")) << shown();
    click(kButton, "Wyndlark, idle");
    click(kButton, "Settings");
    EXPECT_TRUE(waitFor(kArea, "Wyndlark Settings")) << shown();

    m_run->signal(SIGTERM);
    ASSERT_EQ(m_run->waitForExit(), 0) << m_run->log().toStdString();
    launch();
    ASSERT_TRUE(waitFor(kButton, "Wyndlark, idle")) << shown();
    EXPECT_FALSE(m_desktop.reader().find(m_run->pid(), kArea, "Wyndlark setup")) << shown();
    EXPECT_FALSE(m_desktop.reader().find(m_run->pid(), kArea, "Wyndlark Settings")) << shown();
}

// With every step waiting on the user in System Settings, each step's "Open Settings" opens its
// pane: Location's and the notifications' land in the opened-URL log; the helper's and launch at
// login's open Login Items, which the service-management stand-in counts.
TEST_F(SetupEndToEndTest, EachStepsOpenSettingsOpensItsPane) {
    const QString bundle = QString::fromUtf8(build::kBuildBundle);
    ASSERT_TRUE(platform::AppService::setStoredStatus(
        m_machine.root(), HelperConstants::plistName(), platform::AppService::requiresApproval));
    ASSERT_TRUE(platform::AppService::setStoredMainAppStatus(
        m_machine.root(), bundle, platform::AppService::requiresApproval));
    sim({"location", "set", "denied"});
    sim({"notifications", "status", "1"});
    launch();
    const auto urls = [&] {
        return platform::OpenedURLs::all(m_machine.root()).value_or(QStringList());
    };
    const auto loginItemsOpened = [&] {
        return platform::AppService::loginItemsSettingsOpened(m_machine.root()).value_or(-1);
    };
    struct Case {
        QString step;
        std::function<bool()> opened;
    };
    const std::vector<Case> cases = {
        {"Helper", [&] { return loginItemsOpened() == 1; }},
        {"Location",
         [&] {
             return urls().contains("x-apple.systempreferences:com.apple.preference.security?"
                                    "Privacy_LocationServices");
         }},
        {"Notifications",
         [&] {
             return urls().contains(
                 "x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=" +
                 QString::fromUtf8(build::kBundleIdentifier));
         }},
        {"Launch at login", [&] { return loginItemsOpened() == 2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step.toStdString());
        click(kButton, "Open Settings " + c.step);
        EXPECT_TRUE(testkit::pumpUntil(c.opened, testkit::kStateLimit))
            << urls().join('\n').toStdString() << "\nLogin Items opened " << loginItemsOpened();
    }
    EXPECT_EQ(urls().size(), 2) << urls().join('\n').toStdString();
}

} // namespace
} // namespace wyndlark
