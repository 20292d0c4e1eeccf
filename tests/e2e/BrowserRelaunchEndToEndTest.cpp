#include "StatusItemDesktopTest.h"

#include "platform/Workspace.h"

namespace wyndlark {
namespace {

using testkit::AccessibleElement;

const QString kBrowserId = QStringLiteral("com.google.Chrome");
const QString kBrowserName = QStringLiteral("Google Chrome");

class BrowserRelaunchEndToEndTest : public testkit::StatusItemDesktopTest {
protected:
    // The browser's running processes, as the workspace reports them.
    [[nodiscard]] std::vector<qint32> browserPids() const {
        std::vector<qint32> pids;
        for (const auto& application : platform::Workspace::runningApplications(m_machine.root())) {
            if (application.bundleIdentifier == kBrowserId) {
                pids.push_back(application.pid);
            }
        }
        return pids;
    }
    // Right-clicks the mark and clicks the menu's command. The menu is read as a screen reader
    // reads one, from the item the arrow key moves the focus to: it takes the keyboard once it
    // shows, so Down is pressed until an item has the focus.
    void chooseFromMenu(const QString& mark, const QString& command) {
        const auto at = waitFor(kButton, mark);
        ASSERT_TRUE(at) << shown();
        const QPoint middle = at->extents.center();
        ASSERT_TRUE(m_desktop.display().xdotool(
            {"mousemove", QString::number(middle.x()), QString::number(middle.y()), "click", "3"}));
        std::optional<AccessibleElement> chosen;
        ASSERT_TRUE(testkit::pumpUntil(
            [&] {
                (void)m_desktop.display().keys({"Down"});
                const auto item = m_desktop.reader().focused();
                if (!item || item->role != "menu item") {
                    return false;
                }
                for (const auto& e : m_desktop.reader().around(*item)) {
                    if (e.role == "menu item" && e.name == command && e.enabled) {
                        chosen = e;
                    }
                }
                return chosen.has_value();
            },
            testkit::kStateLimit))
            << shown();
        ASSERT_TRUE(m_desktop.display().click(chosen->extents.center()));
    }
};

// Confirming the relaunch through the status menu and its prompt, while the session the person
// just asked for is still starting, quits the throttling browser and opens it again, and the
// application lives on to report how it went: this browser's program refuses the switches and
// exits, as a browser that cannot start would.
TEST_F(BrowserRelaunchEndToEndTest, ARelaunchConfirmedFromTheMenuRunsItsCourseAndTheAppLivesOn) {
    sim({"app", "install", kBrowserId, "--name", kBrowserName, "--", "sleep", "3000"});
    sim({"app", "launch", kBrowserId});
    ASSERT_TRUE(testkit::pumpUntil([&] { return browserPids().size() == 1; }));

    launchReady();
    openPanel();
    click(kButton, "Start");
    ASSERT_TRUE(m_run->waitForLog("throttled browsers: " + kBrowserName))
        << m_run->log().toStdString();
    chooseFromMenu(QStringLiteral("Wyndlark, keeping the Mac awake"),
                   "Relaunch " + kBrowserName + " unthrottled");
    type("Quit and relaunch " + kBrowserName + "?", {"Return"});

    EXPECT_TRUE(
        m_run->waitForLog("relaunch: " + kBrowserId + " not running 5 s after open returned"))
        << m_run->log().toStdString();
    EXPECT_TRUE(m_run->waitForLog("notify: Browser not relaunched")) << m_run->log().toStdString();
    EXPECT_TRUE(browserPids().empty());
    // Still running, and still keeping the Mac awake.
    EXPECT_TRUE(m_run->isRunning());
    EXPECT_TRUE(waitFor(kButton, QStringLiteral("Wyndlark, keeping the Mac awake"))) << shown();
    QString last;
    EXPECT_TRUE(showHolds({"SleepDisabled 1"}, last)) << last.toStdString();
}

} // namespace
} // namespace wyndlark
