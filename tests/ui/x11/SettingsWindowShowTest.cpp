#include "app/ui/settings/SettingsWindow.h"
#include "support/EventLoop.h"
#include "support/ui/Xdotool.h"

#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

// Another client may take the window off the screen without telling us (a script, a window
// manager's kill): showing it again puts it back, with what was typed in it.
TEST(SettingsWindowShowTest, AWindowTakenOffTheScreenBehindOurBackShowsAgain) {
    for (const char* closer : {"windowunmap", "windowclose"}) {
        SettingsWindow window("Wyndlark Settings", [] {
            auto field = std::make_unique<QLineEdit>();
            field->setMinimumSize(300, 200);
            return field;
        });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window())) << closer;
        static_cast<QLineEdit*>(window.content())->setText("typed");
        testkit::xdotool({closer, QString::number(window.window()->winId())});
        ASSERT_TRUE(testkit::pumpUntil([&] {
            return !window.window()->windowHandle()->isExposed();
        })) << closer;

        window.show();
        EXPECT_TRUE(testkit::pumpUntil([&] {
            return window.window()->windowHandle()->isExposed();
        })) << closer;
        EXPECT_EQ(static_cast<QLineEdit*>(window.content())->text(), "typed") << closer;
    }
}

} // namespace
} // namespace wyndlark::ui
