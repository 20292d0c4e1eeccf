#include "app/ui/statusitem/WindowKeyCapture.h"
#include "app/ui/statusitem/StatusItemWindow.h"
#include "support/EventLoop.h"
#include "support/ui/Xdotool.h"

#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <sys/prctl.h>
#include <vector>

namespace wyndlark::ui {
namespace {

// A plain window of ours, as a window a person types in, that records the keys it gets.
class Typist final : public QWidget {
public:
    explicit Typist(QRect frame)
        : QWidget(nullptr, Qt::FramelessWindowHint) {
        setGeometry(frame);
    }
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// On a bare X server, with no window manager to hand out the focus: keys reach the open boxes
// only because the capture gives the item's window the keyboard, and go back where they went
// before once it is dropped, unless the person put the keyboard elsewhere meanwhile.
TEST(WindowKeyCaptureTest, TheCaptureTakesTheKeyboardAndGivesItBack) {
    for (const bool movedMeanwhile : {false, true}) {
        Typist typist(QRect(100, 300, 200, 100));
        Typist other(QRect(400, 300, 200, 100));
        other.show();
        typist.show();
        typist.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&typist));
        StatusItemWindow item([] {});
        item.setGeometry(1000, 0, 80, 24);
        item.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&item));
        ASSERT_TRUE(typist.isActiveWindow()) << "the item shows without taking the focus";

        std::vector<StripKey> keys;
        auto capture = std::make_unique<WindowKeyCapture>(
            item, WindowKeyCapture::Handlers{[&](const StripKey& key) {
                                                 // Shift's own press types nothing.
                                                 if (key.key != Qt::Key_Shift) {
                                                     keys.push_back(key);
                                                 }
                                                 return true;
                                             },
                                             {},
                                             {}});
        ASSERT_TRUE(testkit::pumpUntil([&] { return item.isActiveWindow(); }));
        testkit::xdotool({"key", "1", "Tab", "shift+h"});
        ASSERT_TRUE(testkit::pumpUntil([&] { return keys.size() == 3; }));
        EXPECT_EQ(keys[0].text, "1");
        EXPECT_EQ(keys[1].key, Qt::Key_Tab);
        EXPECT_EQ(keys[2].text, "H");
        EXPECT_EQ(keys[2].modifiers, Qt::ShiftModifier);
        EXPECT_TRUE(typist.keys.empty()) << "the captured keys went nowhere else";

        if (movedMeanwhile) {
            other.activateWindow();
            ASSERT_TRUE(testkit::pumpUntil([&] { return other.isActiveWindow(); }));
        }
        capture.reset();
        Typist& next = movedMeanwhile ? other : typist;
        ASSERT_TRUE(testkit::pumpUntil([&] { return next.isActiveWindow(); })) << movedMeanwhile;
        testkit::xdotool({"key", "2"});
        ASSERT_TRUE(testkit::pumpUntil([&] { return next.keys.size() == 1; })) << movedMeanwhile;
        EXPECT_EQ(next.keys[0], Qt::Key_2);
        EXPECT_EQ(typist.keys.size() + other.keys.size(), 1u) << movedMeanwhile;
        EXPECT_EQ(keys.size(), 3u) << "dropped, the capture hears no more keys";
    }
}

// The centre of `widget` on the screen, as xdotool takes it.
QStringList centreOf(const QWidget& widget) {
    const QPoint at = widget.mapToGlobal(widget.rect().center());
    return {QString::number(at.x()), QString::number(at.y())};
}

// While the boxes are open, a press anywhere in the application is reported once, as in the
// item's window or not, wherever in the window it lands: a button of another window of ours,
// such as the settings window's, is elsewhere, and still gets its click.
TEST(WindowKeyCaptureTest, APressOnAPartOfAnyWindowOfOursIsReportedOnce) {
    QWidget settings(nullptr, Qt::FramelessWindowHint);
    settings.setGeometry(100, 300, 300, 200);
    auto* button = new QPushButton(QStringLiteral("Mute"), &settings);
    button->setGeometry(20, 20, 120, 40);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    StatusItemWindow item([] {});
    item.setGeometry(1000, 0, 80, 24);
    // Stands in for the strip that fills the item's window.
    auto* strip = new QWidget(&item);
    strip->setGeometry(0, 0, 80, 24);
    item.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&item));

    std::vector<bool> presses;
    WindowKeyCapture capture(
        item, WindowKeyCapture::Handlers{[](const StripKey&) { return false; },
                                         [&](bool inWindow) { presses.push_back(inWindow); },
                                         {}});
    testkit::xdotool(QStringList{"mousemove", "--sync"} + centreOf(*strip) +
                     QStringList{"click", "1"});
    ASSERT_TRUE(testkit::pumpUntil([&] { return presses.size() == 1; }));
    testkit::xdotool(QStringList{"mousemove", "--sync"} + centreOf(*button) +
                     QStringList{"click", "1"});
    ASSERT_TRUE(testkit::pumpUntil([&] { return clicks == 1 && presses.size() >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(presses, (std::vector<bool>{true, false}));
}

// The open boxes pass keys with Control on; the menu's shortcuts then reach the item's commands,
// which work while the item holds the keyboard as they work in the open menu.
TEST(WindowKeyCaptureTest, TheMenusShortcutsWorkWhileTheBoxesHoldTheKeyboard) {
    StatusItemWindow item([] {});
    QStringList commands;
    item.setKeyEquivalents([&] { commands << "settings"; }, [&] { commands << "quit"; });
    item.setGeometry(1000, 0, 80, 24);
    item.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&item));
    std::vector<StripKey> swallowed;
    WindowKeyCapture capture(
        item, WindowKeyCapture::Handlers{[&](const StripKey& key) {
                                             // As the boxes: Control's own press
                                             // types nothing.
                                             if ((key.modifiers & Qt::ControlModifier) ||
                                                 key.text.isEmpty()) {
                                                 return false;
                                             }
                                             swallowed.push_back(key);
                                             return true;
                                         },
                                         {},
                                         {}});
    ASSERT_TRUE(testkit::pumpUntil([&] { return item.isActiveWindow(); }));
    testkit::xdotool({"key", "ctrl+comma", "1", "ctrl+q"});
    ASSERT_TRUE(testkit::pumpUntil([&] { return commands.size() == 2; }));
    EXPECT_EQ(commands, (QStringList{"settings", "quit"}));
    ASSERT_EQ(swallowed.size(), 1u) << "the digit between went to the boxes";
    EXPECT_EQ(swallowed[0].text, "1");
}

// The boxes close when the person turns to another application, not when Qt on X calls ours
// inactive for a moment while the focus passes from the panel to the item's window (a focus-in
// that comes late on a busy machine), nor for a loss already undone when it is handled. Both
// moments are sent here as Qt sends them; another client then takes the keyboard for real.
TEST(WindowKeyCaptureTest, OnlyALastingLossOfTheFocusAfterTheItemHeldItCounts) {
    Typist panel(QRect(100, 300, 200, 100));
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    StatusItemWindow item([] {});
    item.setGeometry(1000, 0, 80, 24);
    item.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&item));
    const auto deactivate = [] {
        QEvent event(QEvent::ApplicationDeactivate);
        QCoreApplication::sendEvent(qApp, &event);
    };

    int losses = 0;
    // As "Custom time" does: the panel goes and the boxes take the keyboard in one turn.
    panel.hide();
    WindowKeyCapture capture(
        item,
        WindowKeyCapture::Handlers{[](const StripKey&) { return false; }, {}, [&] { ++losses; }});
    deactivate();
    ASSERT_TRUE(testkit::pumpUntil([&] { return item.isActiveWindow(); }));
    deactivate();
    QCoreApplication::processEvents();
    EXPECT_EQ(losses, 0);

    QProcess other;
    other.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    other.start("xmessage", {"-geometry", "200x100+600+600", "-name", "wyndlark-other-client",
                             "another application"});
    testkit::xdotool({"search", "--sync", "--onlyvisible", "--classname", "wyndlark-other-client",
                      "windowfocus", "--sync", "%1"});
    EXPECT_TRUE(testkit::pumpUntil([&] { return losses == 1; }));
    other.kill();
    other.waitForFinished();
}

} // namespace
} // namespace wyndlark::ui
