#pragma once

#include "ApplicationRun.h"
#include "HarnessRun.h"
#include "support/desktop/PrivateDesktop.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace wyndlark::testkit {

// The real application on a machine whose launchd runs the helper daemon, shown on a desktop of
// the test's own the size of a 14-inch laptop's screen: read through the accessibility bus as a
// screen reader reads it, and driven through the X server's pointer and keyboard.
class DesktopMachineTest : public HarnessMachineTest {
protected:
    static inline const QString kButton = QStringLiteral("push button");
    static inline const QString kArea = QStringLiteral("filler");

    void SetUp() override {
        HarnessMachineTest::SetUp();
        ASSERT_EQ(m_desktop.error(), "");
    }
    void TearDown() override {
        m_run.reset();
        HarnessMachineTest::TearDown();
    }

    // Starts the application on the desktop (ending a run before it) and waits for its launch.
    void launch() {
        m_run.reset();
        QProcessEnvironment overrides;
        m_desktop.addTo(overrides);
        m_run = std::make_unique<ApplicationRun>(m_machine, m_home.path(), m_state,
                                                 QString::fromUtf8(build::kBuildBundle), overrides);
        ASSERT_TRUE(m_run->waitForLog("launched, version 1.0.0 (1)")) << m_run->log().toStdString();
    }
    // Every element the application shows, for a failure's message.
    [[nodiscard]] std::string shown() const {
        std::string text;
        for (const auto& e : m_desktop.reader().shown(m_run->pid())) {
            text += QStringLiteral("%1 \"%2\" \"%3\"%4 at %5,%6 %7x%8\n")
                        .arg(e.role, e.name, e.description,
                             e.enabled ? QString() : QStringLiteral(" disabled"))
                        .arg(e.extents.x())
                        .arg(e.extents.y())
                        .arg(e.extents.width())
                        .arg(e.extents.height())
                        .toStdString();
        }
        return text;
    }
    [[nodiscard]] std::optional<AccessibleElement>
    waitFor(const QString& role, const QString& name,
            std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        return m_desktop.waitForElement(m_run->pid(), role, name, limit);
    }
    [[nodiscard]] bool waitForNo(const QString& role, const QString& name) const {
        return m_desktop.waitForNoElement(m_run->pid(), role, name);
    }
    // Clicks the middle of the shown element of that role and name, once it shows.
    void click(const QString& role, const QString& name) {
        const auto element = waitFor(role, name);
        ASSERT_TRUE(element) << name.toStdString() << " is not shown:\n" << shown();
        ASSERT_TRUE(m_desktop.display().click(element->extents.center()));
    }

    // Waits until the application's window titled `title` has the keyboard focus.
    [[nodiscard]] bool waitForFocus(const QString& title) const {
        const VirtualDisplay::FocusedWindow expected{m_run->pid(), title};
        return pumpUntil([&] { return m_desktop.display().focusedWindow() == expected; },
                         std::chrono::seconds(30));
    }
    // Types the keys into the application's window titled `title` once it has the keyboard
    // focus: typed before, they would go to another window.
    void type(const QString& title, const QStringList& keys) {
        ASSERT_TRUE(waitForFocus(title)) << title.toStdString() << " never took the keyboard focus";
        ASSERT_TRUE(m_desktop.display().keys(keys));
    }

    PrivateDesktop m_desktop{QSize(1512, 982)};
    std::unique_ptr<ApplicationRun> m_run;
};

} // namespace wyndlark::testkit
