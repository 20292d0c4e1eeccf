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
    // Opens the status menu on the mark and clicks its command.
    void chooseFromMenu(const QString& mark, const QString& command) {
        const auto item = openStatusMenu(mark);
        ASSERT_TRUE(item) << shown();
        std::optional<AccessibleElement> chosen;
        for (const auto& e : m_desktop.reader().around(*item)) {
            if (e.role == "menu item" && e.name == command && e.enabled) {
                chosen = e;
            }
        }
        ASSERT_TRUE(chosen) << command.toStdString() << " is not in the menu";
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

// The prompt a panel notice's Relaunch opens stands above the panel: Escape on the real keyboard
// answers it as its Cancel, leaving the browser running and the panel open, and the next Escape
// closes the panel.
TEST_F(BrowserRelaunchEndToEndTest, EscapeCancelsThePromptAboveThePanelAndThenClosesThePanel) {
    sim({"app", "install", kBrowserId, "--name", kBrowserName, "--", "sleep", "3000"});
    sim({"app", "launch", kBrowserId});
    ASSERT_TRUE(testkit::pumpUntil([&] { return browserPids().size() == 1; }));
    const std::vector<qint32> browser = browserPids();

    launchReady();
    openPanel();
    click(kButton, "Start");
    ASSERT_TRUE(m_run->waitForLog("throttled browsers: " + kBrowserName))
        << m_run->log().toStdString();
    // A click on the mark does nothing until the start has finished.
    ASSERT_TRUE(m_run->waitForLog("session started until")) << m_run->log().toStdString();
    outlastReopenGuard();
    click(kButton, QStringLiteral("Wyndlark, keeping the Mac awake"));
    ASSERT_TRUE(waitFor(kButton, kCustomTime)) << shown();
    click(kButton, "Relaunch");
    const QString prompt = "Quit and relaunch " + kBrowserName + "?";
    const auto promptShown = [&] {
        return m_desktop.reader()
            .find(m_run->pid(), [&](const AccessibleElement& e) { return e.name == prompt; })
            .has_value();
    };
    ASSERT_TRUE(testkit::pumpUntil(promptShown, testkit::kStateLimit)) << shown();
    type(prompt, {"Escape"});
    ASSERT_TRUE(testkit::pumpUntil([&] { return !promptShown(); }, testkit::kStateLimit))
        << "the prompt stayed\n"
        << shown();
    EXPECT_TRUE(m_desktop.reader().find(m_run->pid(), kButton, kCustomTime))
        << "the panel went with the prompt\n"
        << shown();

    ASSERT_TRUE(m_desktop.display().keys({"Escape"}));
    EXPECT_TRUE(waitForNo(kButton, kCustomTime)) << shown();
    EXPECT_EQ(browserPids(), browser) << "Cancel relaunches nothing";
    EXPECT_FALSE(m_run->log().contains("relaunch: ")) << m_run->log().toStdString();
}

} // namespace
} // namespace wyndlark
