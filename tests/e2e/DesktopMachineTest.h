#pragma once

#include "ApplicationRun.h"
#include "HarnessRun.h"
#include "support/desktop/PrivateDesktop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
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

    // Starts the application on the desktop (ending a run before it) and waits for its launch;
    // `bundle` is the copy to run, the build's own by default.
    void launch(const QString& bundle = QString::fromUtf8(build::kBuildBundle)) {
        m_run.reset();
        QProcessEnvironment overrides;
        m_desktop.addTo(overrides);
        m_run =
            std::make_unique<ApplicationRun>(m_machine, m_home.path(), m_state, bundle, overrides);
        ASSERT_TRUE(m_run->waitForLog("launched, version 1.0.0 (1)")) << m_run->log().toStdString();
        // Nothing of the application can be read before its bridge has registered it.
        ASSERT_TRUE(pumpUntil([&] { return m_desktop.reader().lists(m_run->pid()); },
                              std::chrono::seconds(60)))
            << "the registry never listed the application\n"
            << listed() << m_run->log().toStdString();
    }
    // The applications the registry lists, for a failure's message.
    [[nodiscard]] std::string listed() const {
        std::string text =
            "the registry lists (the application is pid " + std::to_string(m_run->pid()) + "):\n";
        for (const auto& application : m_desktop.reader().applications()) {
            text += QStringLiteral("  %1 \"%2\" pid %3\n")
                        .arg(application.service, application.name)
                        .arg(application.pid)
                        .toStdString();
        }
        return text;
    }
    // Every element the application shows, for a failure's message; what the registry lists when
    // it shows nothing.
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
        return text.empty() ? listed() : text;
    }
    [[nodiscard]] std::optional<AccessibleElement>
    waitFor(const QString& role, const QString& name,
            std::chrono::milliseconds limit = kStateLimit) const {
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
                         kStateLimit);
    }
    // Types the keys into the application's window titled `title` once it has the keyboard
    // focus: typed before, they would go to another window.
    void type(const QString& title, const QStringList& keys) {
        ASSERT_TRUE(waitForFocus(title)) << title.toStdString() << " never took the keyboard focus";
        ASSERT_TRUE(m_desktop.display().keys(keys));
    }
    // Types `text` into the application's window titled `title` once it has the keyboard focus, a
    // character at a time, as a keyboard that has each of its letters would.
    void write(const QString& title, const QString& text) {
        ASSERT_TRUE(waitForFocus(title)) << title.toStdString() << " never took the keyboard focus";
        ASSERT_TRUE(m_desktop.display().type(text));
    }

    // config.json as the application last wrote it; absent while there is none to read.
    [[nodiscard]] std::optional<Config> config() const {
        const Store store(m_paths);
        auto read = store.read<Config>(store.location(Store::configFileName));
        return read && *read ? std::optional<Config>(**read) : std::nullopt;
    }
    // Waits until config.json holds a configuration `holds` accepts.
    [[nodiscard]] bool configHolds(const std::function<bool(const Config&)>& holds) const {
        return pumpUntil(
            [&] {
                const auto read = config();
                return read && holds(*read);
            },
            kStateLimit);
    }
    // Waits until an enabled element of that role and name shows; gives it, or absent at the
    // limit.
    [[nodiscard]] std::optional<AccessibleElement> waitForEnabled(const QString& role,
                                                                  const QString& name) const {
        std::optional<AccessibleElement> found;
        (void)pumpUntil(
            [&] {
                found = m_desktop.reader().find(m_run->pid(), [&](const AccessibleElement& e) {
                    return e.role == role && e.name == name && e.enabled;
                });
                return found.has_value();
            },
            kStateLimit);
        return found;
    }
    // The element of that role and name once it shows whole inside the window named `window`,
    // scrolled there with the pointer's wheel over the window as a person would.
    [[nodiscard]] std::optional<AccessibleElement>
    revealed(const QString& window, const QString& role, const QString& name) const {
        const auto frame = waitFor(kArea, window);
        if (!frame) {
            return std::nullopt;
        }
        std::optional<AccessibleElement> element;
        // Each turn moves the element about as far as it is from the window's edge: the wheel's
        // notches it takes are counted at Qt's 60 px a notch at first, then at what a turn was
        // seen to move it. Reading the whole window between turns is slow on a loaded machine,
        // so few, long turns reach a control far down in time.
        double perNotch = 60;
        std::optional<std::pair<int, int>> lastTurn; // the element's top before it, its notches
        (void)pumpUntil(
            [&] {
                element = m_desktop.reader().find(m_run->pid(), role, name);
                if (!element || frame->extents.contains(element->extents)) {
                    return element.has_value();
                }
                const int top = element->extents.top();
                if (lastTurn && top != lastTurn->first) {
                    perNotch =
                        std::abs(top - lastTurn->first) / static_cast<double>(lastTurn->second);
                }
                // Button 5 turns the wheel down, 4 up.
                const bool below = element->extents.bottom() > frame->extents.bottom();
                const int away = below ? element->extents.bottom() - frame->extents.bottom()
                                       : frame->extents.top() - element->extents.top();
                const int notches = std::clamp(static_cast<int>(away / perNotch), 1, 50);
                lastTurn = std::pair(top, notches);
                const QPoint middle = frame->extents.center();
                (void)m_desktop.display().xdotool(
                    {"mousemove", QString::number(middle.x()), QString::number(middle.y()), "click",
                     "--repeat", QString::number(notches), "--delay", "20", below ? "5" : "4"});
                return false;
            },
            std::chrono::seconds(60));
        return element && frame->extents.contains(element->extents) ? element : std::nullopt;
    }

    PrivateDesktop m_desktop{QSize(1512, 982)};
    std::unique_ptr<ApplicationRun> m_run;
};

} // namespace wyndlark::testkit
