/*
 * Tests SettingsWindow, which creates its content through a factory at the first show and wraps it
 * in a titled top-level window. The first test checks that the factory runs once, that content and
 * typed text survive closing and reopening, and that only a hidden window is centred again on
 * show. The second checks that Control-W closes the window from the window itself or from a
 * focused field, keeping the same window object.
 */
#include "app/ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

TEST(SettingsWindowTest, TheContentIsMadeOnceAndKeptAndOnlyAHiddenWindowIsCentred) {
    // Counts factory calls, so the test can show the content is made once.
    int made = 0;
    SettingsWindow window("Wyndlark Settings", [&made] {
        ++made;
        auto field = std::make_unique<QLineEdit>();
        // The minimum size gives the window a real size to centre.
        field->setMinimumSize(300, 200);
        return field;
    });
    EXPECT_EQ(window.window(), nullptr) << "nothing before the first show";
    EXPECT_EQ(made, 0);

    window.show();
    ASSERT_NE(window.window(), nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(window.window()->windowTitle(), "Wyndlark Settings");
    EXPECT_TRUE(window.window()->isVisible());
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The frame's centre must lie within 4 pixels (Manhattan distance) of the screen's available
    // centre.
    EXPECT_LE((window.window()->frameGeometry().center() - centre).manhattanLength(), 4)
        << "centred, to rounding";

    static_cast<QLineEdit*>(window.content())->setText("typed");
    // A visible window that was moved keeps its place when shown again.
    window.window()->move(10, 10);
    const QPoint moved = window.window()->pos();
    window.show();
    EXPECT_EQ(window.window()->pos(), moved) << "an open window keeps its place";

    window.window()->close();
    EXPECT_FALSE(window.window()->isVisible());
    // After closing, show centres again and brings back the same content, with its text.
    window.show();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(static_cast<QLineEdit*>(window.content())->text(), "typed");
    EXPECT_LE((window.window()->frameGeometry().center() - centre).manhattanLength(), 4)
        << "centred, to rounding";
}

// Control-W closes the window as its close button does, also with the keyboard in a field of the
// content; the next show brings back the same content.
TEST(SettingsWindowTest, ControlWClosesTheWindowFromAnywhereInIt) {
    SettingsWindow window("Wyndlark setup", [] {
        auto field = std::make_unique<QLineEdit>();
        field->setMinimumSize(300, 200);
        return field;
    });
    for (const bool inField : {false, true}) {
        window.show();
        QWidget* shown = window.window();
        // The window is activated and the test waits for it, so the key click reaches a window
        // that has focus.
        QApplication::setActiveWindow(shown);
        QWidget* target = inField ? window.content() : shown;
        target->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shown)) << inField;
        QTest::keyClick(target, Qt::Key_W, Qt::ControlModifier);
        EXPECT_FALSE(shown->isVisible()) << inField;
        // The window is hidden, not destroyed: the same pointer comes back.
        EXPECT_EQ(window.window(), shown) << inField;
    }
}

} // namespace
} // namespace wyndlark::ui
