/*
 * Checks WindowList::statusItems, which reads status item positions stored through
 * platform::MenuBarItems, places each on the menu bar of the screen it names, and adds the rects
 * of the app's own items. An item naming an absent screen is dropped. No screens, or an unreadable
 * store, gives an empty list.
 */
#include "app/ui/screens/WindowList.h"
#include "platform/MenuBarItems.h"
#include "platform/PlatformRoot.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

TEST(WindowListTest, ListsStatusItemsFromThePrimaryScreensTopDown) {
    const ScreenSpace space({0, 0, 1512, 982});
    // A second screen right of the primary, its top 100 points higher.
    const std::vector<Screen> screens{
        Screen::measure("built-in", {0, 0, 1512, 982}, {0, 0, 1512, 982}, space, QSizeF(200, 32)),
        Screen::measure("external", {1512, -100, 1920, 1080}, {1512, -100, 1920, 1080}, space,
                        std::nullopt),
    };
    // Each item is a name with an x, a width and a screen index; index 2 names no screen, so that
    // item is dropped.
    ASSERT_TRUE(platform::MenuBarItems::update({}, [](platform::MenuBarItems& items) {
        items.items = {
            {"clock", {1240, 60, 0}}, {"external", {3000, 30, 1}}, {"nowhere", {100, 30, 2}}};
    }));
    const QRectF own[] = {QRectF(1300, 982 - 24, 40, 24)};
    const auto listed = WindowList::statusItems(screens, own);
    ASSERT_EQ(listed.size(), 3u) << "an item on a screen the machine lacks is not on screen";
    for (const auto& window : listed) {
        EXPECT_EQ(window.layer, WindowList::kStatusLayer);
    }
    // The built-in screen's notch size of 200 × 32 makes its menu bar 32 tall. The external screen
    // has no notch, so its item is 24 tall at that screen's top, y −100.
    EXPECT_EQ(listed[0].bounds, QRectF(1240, 0, 60, 32)) << "as tall as the notched menu bar";
    EXPECT_EQ(listed[1].bounds, QRectF(3000, -100, 30, 24));
    // Our own rect, given at y 958, is listed at the primary screen's top with its size kept.
    EXPECT_EQ(listed[2].bounds, QRectF(1300, 0, 40, 24)) << "our own item";

    EXPECT_TRUE(WindowList::statusItems({}, own).empty()) << "no screen, no list";
    const QString file = platform::MenuBarItems::store().file("menubar.json");
    QFile broken(file);
    // This overwrites the store's real file, which is removed at the end so later reads do not see
    // the broken data.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{not json");
    broken.close();
    EXPECT_EQ(WindowList::statusItems(screens).size(), 0u) << "unreadable means empty";
    QFile::remove(file);
}

} // namespace
} // namespace wyndlark::ui
