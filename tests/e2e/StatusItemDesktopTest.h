#pragma once

#include "DesktopMachineTest.h"
#include "platform/AppService.h"

#include <QProcess>
#include <sys/prctl.h>

namespace wyndlark::testkit {

// The real application's status item on the test's desktop: the strip, and the panel a click on
// its mark opens once setup is complete.
class StatusItemDesktopTest : public DesktopMachineTest {
protected:
    static inline const QString kIdleMark = QStringLiteral("Wyndlark, idle");
    static inline const QString kStrip = QStringLiteral("Wyndlark status item");
    static inline const QString kCustomTime = QStringLiteral("Custom time");

    // Grants every step of setup but the helper, which the application registers itself, to the
    // application at `bundle`.
    void grantSetup(const QString& bundle = QString::fromUtf8(build::kBuildBundle)) {
        sim({"location", "set", "authorizedAlways"});
        sim({"notifications", "status", "2"});
        ASSERT_TRUE(platform::AppService::setStoredMainAppStatus(m_machine.root(), bundle,
                                                                 platform::AppService::enabled));
    }
    // Launches on the fresh machine with setup granted and waits until setup is complete, as the
    // setup window's enabled "Done" tells. The first launch shows that window with the keyboard
    // focus: anything opened before it takes the focus would lose the keyboard to it.
    void launchReady(const QString& bundle = QString::fromUtf8(build::kBuildBundle)) {
        grantSetup(bundle);
        launch(bundle);
        ASSERT_TRUE(waitForFocus("Wyndlark setup")) << shown();
        ASSERT_TRUE(waitForEnabled(kButton, "Done")) << shown();
    }
    // Clicks the idle mark and waits for the panel.
    void openPanel() {
        click(kButton, kIdleMark);
        ASSERT_TRUE(waitFor(kButton, kCustomTime)) << shown();
    }
    // Opens the panel, presses its "Custom time" and waits for the boxes.
    void openBoxes() {
        openPanel();
        click(kButton, kCustomTime);
        ASSERT_TRUE(waitFor(kArea, "Minutes")) << shown();
    }
    // A click on the mark right after the panel closed is taken for the click that closed it and
    // ignored; waiting longer than that guard lets the next click open the panel again.
    static void outlastReopenGuard() {
        (void)pumpUntil([] { return false; }, std::chrono::milliseconds(500));
    }
    // Holds the pointer down on `at`, as a person does, until sleep is back on, and expects the
    // session ended by it: session.json gone, the mark idle. The hold is timed by the
    // application's clock: let go at a fixed moment, the button's release could reach a starved
    // application before the hold was complete by its count.
    void holdToEnd(QPoint at) {
        const VirtualDisplay& display = m_desktop.display();
        ASSERT_TRUE(display.xdotool(
            {"mousemove", QString::number(at.x()), QString::number(at.y()), "mousedown", "1"}));
        QString last;
        EXPECT_TRUE(showHolds({"SleepDisabled 0"}, last)) << last.toStdString();
        ASSERT_TRUE(display.xdotool({"mouseup", "1"}));
        EXPECT_TRUE(pumpUntil([&] { return !sessionFileExists(); }, kStateLimit));
        EXPECT_TRUE(waitFor(kButton, kIdleMark)) << shown();
    }
    // The panel's hold-to-end bar: the strip's ring bears the same name, and the bar is the one
    // as wide as the panel (a place on the screen, which only a whole reading tells).
    [[nodiscard]] std::optional<AccessibleElement> holdBar() const {
        std::optional<AccessibleElement> bar;
        (void)pumpUntil(
            [&] {
                for (const auto& e : m_desktop.reader().shown(m_run->pid())) {
                    if (e.role == kButton && e.name == "End session" && e.extents.width() > 100) {
                        bar = e;
                    }
                }
                return bar.has_value();
            },
            kStateLimit);
        return bar;
    }
    // Right-clicks the element, once it shows, and gives the status menu's item that the arrow
    // key moves the focus to: a screen reader reads a menu from there. The menu takes the
    // keyboard once it shows; until then the key goes elsewhere. Absent when no menu showed.
    [[nodiscard]] std::optional<AccessibleElement> openStatusMenu(const QString& mark) {
        const auto at = waitFor(kButton, mark);
        if (!at) {
            return std::nullopt;
        }
        const QPoint middle = at->extents.center();
        if (!m_desktop.display().xdotool({"mousemove", QString::number(middle.x()),
                                          QString::number(middle.y()), "click", "3"})) {
            return std::nullopt;
        }
        std::optional<AccessibleElement> item;
        (void)pumpUntil(
            [&] {
                (void)m_desktop.display().keys({"Down"});
                item = m_desktop.reader().focused();
                return item && item->role == "menu item";
            },
            kStateLimit);
        return item && item->role == "menu item" ? item : std::nullopt;
    }
    // The running session as session.json holds it, once it holds one that `holds` accepts.
    [[nodiscard]] std::optional<Session>
    runningSession(const std::function<bool(const Session&)>& holds = {}) const {
        std::optional<Session> running;
        (void)pumpUntil(
            [&] {
                const auto session = Store(m_paths).loadSession();
                if (session && *session && (!holds || holds(**session))) {
                    running = **session;
                }
                return running.has_value();
            },
            kStateLimit);
        return running;
    }
};

// Another X client, whose window a click gives the focus as a window manager would: the bare X
// server has none to do it.
class OtherClient {
public:
    explicit OtherClient(const VirtualDisplay& display)
        : m_display(display) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display.name());
        m_process.setProcessEnvironment(environment);
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start("xmessage", {"-geometry", "400x200+200+600", "-name", "other-client",
                                     "another application"});
    }
    ~OtherClient() {
        m_process.kill();
        m_process.waitForFinished();
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;
    // Clicks its window and gives it the focus.
    bool clickAndFocus() const {
        return m_display.click(QPoint(400, 700)) &&
               m_display.xdotool({"search", "--sync", "--onlyvisible", "--classname",
                                  "other-client", "windowfocus", "--sync", "%1"});
    }

private:
    const VirtualDisplay& m_display;
    QProcess m_process;
};

} // namespace wyndlark::testkit
