#include "app/ui/settings/SettingsWindow.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

TEST(SettingsWindowTest, TheContentIsMadeOnceAndKeptAndOnlyAHiddenWindowIsCentred) {
    int made = 0;
    SettingsWindow window("Wyndlark Settings", [&made] {
        ++made;
        auto field = std::make_unique<QLineEdit>();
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
    EXPECT_LE((window.window()->frameGeometry().center() - centre).manhattanLength(), 4)
        << "centred, to rounding";

    static_cast<QLineEdit*>(window.content())->setText("typed");
    window.window()->move(10, 10);
    const QPoint moved = window.window()->pos();
    window.show();
    EXPECT_EQ(window.window()->pos(), moved) << "an open window keeps its place";

    window.window()->close();
    EXPECT_FALSE(window.window()->isVisible());
    window.show();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(static_cast<QLineEdit*>(window.content())->text(), "typed");
    EXPECT_LE((window.window()->frameGeometry().center() - centre).manhattanLength(), 4)
        << "centred, to rounding";
}

} // namespace
} // namespace wyndlark::ui
