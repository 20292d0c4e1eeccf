#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/island/IslandCoordinator.h"
#include "app/ui/islandview/IslandView.h"
#include "app/ui/islandwindow/IslandPanel.h"
#include "app/ui/islandwindow/IslandWindow.h"
#include "app/ui/panel/PanelView.h"
#include "app/ui/screens/Screens.h"
#include "platform/ScreenNotches.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/ui/FakeCompositor.h"
#include "support/ui/FakeIslandBus.h"
#include "support/ui/FakePanelSource.h"
#include "support/ui/ScreenGrab.h"
#include "support/ui/XWindowShapes.h"
#include "support/ui/Xdotool.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace wyndlark::ui {
namespace {

using Mode = IslandModel::Mode;
using runtime::Seconds;
using testkit::XWindowShapes;

// A panel of a given height whose button sits at its very bottom.
class TallPanel final : public QWidget {
public:
    explicit TallPanel(int height) {
        setFixedHeight(height);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch();
        button = new QPushButton(QStringLiteral("At the bottom"), this);
        button->setFixedHeight(30);
        column->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
    }
    QPushButton* button = nullptr;
    int clicks = 0;
};

// The desktop below the island, in one colour.
class Desktop final : public QWidget {
public:
    explicit Desktop(const QColor& colour)
        : QWidget(nullptr, Qt::FramelessWindowHint) {
        setAutoFillBackground(true);
        QPalette plain = palette();
        plain.setColor(QPalette::Window, colour);
        setPalette(plain);
    }
};

// The island's window on a real X server with no compositing manager, as plain Xvfb is: what
// takes the pointer and what shows, read back from the server.
class IslandShapesTest : public ::testing::Test {
protected:
    static constexpr pid_t kMyPid = 5100;

    void start(std::optional<QSizeF> notch, Appearance appearance = Appearance::dark) {
        EXPECT_TRUE(platform::ScreenNotches::update({}, [&](platform::ScreenNotches& n) {
            n.notches.clear();
            if (notch) {
                n.notches[0] = *notch;
            }
        }));
        m_environment =
            std::make_unique<LookEnvironment>(Look{appearance, false, false}, m_animator);
        screens = std::make_unique<Screens>();
        coordinator.setIsRunningForTesting([](pid_t) { return true; });
        window = std::make_unique<IslandWindow>(
            source, coordinator, m_clock, [] { return std::vector<ListedWindow>(); },
            [this] { ++taps; });
        m_environment->install(window->panel());
        ASSERT_FALSE(screens->screens().empty());
        window->place(screens->screens().front(), screens->space());
        // The session starts once the island stands: over a notch it leads from then on.
        coordinator.update(true, 1, m_clock.now());
        // Closed on a screen without a notch, nothing of it shows to be exposed.
        if (notch) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->panel()));
        }
    }

    ~IslandShapesTest() override {
        window.reset();
        EXPECT_TRUE(platform::ScreenNotches::update(
            {}, [](platform::ScreenNotches& n) { n.notches = {}; }));
    }

    // Lets the island come to rest: the view's reports, the shrink, the panel's release.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        m_clock.advance(IslandWindow::kSettle);
        QCoreApplication::processEvents();
    }

    [[nodiscard]] IslandView& view() const {
        return *window->panel().findChild<IslandView*>(QString(), Qt::FindDirectChildrenOnly);
    }
    [[nodiscard]] WId xWindow() const { return window->panel().windowHandle()->winId(); }
    // Where the island rests, in the window's coordinates.
    [[nodiscard]] QRect island() const {
        return view().settledOutline().boundingRect().toAlignedRect();
    }
    // `region` lies on the island and covers it: its middle, both sides halfway down (inside the
    // shoulders' flare) and its bottom.
    void expectOnTheIsland(const QRegion& region) const {
        const QRect rest = island();
        EXPECT_TRUE(rest.contains(region.boundingRect()))
            << "beyond the island: " << region.boundingRect().x() << ","
            << region.boundingRect().y() << " " << region.boundingRect().width() << "x"
            << region.boundingRect().height();
        const int middle = rest.center().y();
        for (const QPoint p :
             {rest.center(), QPoint(rest.left() + 16, middle), QPoint(rest.right() - 16, middle),
              QPoint(rest.center().x(), rest.bottom() - 1)}) {
            EXPECT_TRUE(region.contains(p)) << "misses " << p.x() << "," << p.y();
        }
    }

    runtime::ManualClock m_clock;
    Animator m_animator{m_clock, Animator::Pace::instant};
    std::unique_ptr<LookEnvironment> m_environment;
    std::unique_ptr<Screens> screens;
    testkit::FakeIslandBus m_bus;
    IslandCoordinator coordinator{"com.example.Island", kMyPid, &m_bus.connect(::getuid(), kMyPid),
                                  m_clock, ::getuid()};
    testkit::FakePanelSource source;
    std::unique_ptr<IslandWindow> window;
    int taps = 0;
};

// Whatever door the panel is opened from (the peek, the leader's pill over the notch) and
// whatever height it takes, the window takes the pointer over all of the island and nowhere
// else; a closed island that does not lead takes none.
TEST_F(IslandShapesTest, TheInputRegionFollowsEveryModeAndSizeOfTheIsland) {
    struct Door {
        const char* name;
        std::optional<QSizeF> notch;
        bool closedTakesPointer;
    };
    for (const Door& door : {Door{"the peek on a screen without a notch", std::nullopt, false},
                             Door{"the leader's pill over a notch", QSizeF(200, 32), true}}) {
        SCOPED_TRACE(door.name);
        start(door.notch);
        const auto expectInputOnTheIsland = [&](const char* step) {
            SCOPED_TRACE(step);
            const QRegion input = XWindowShapes::input(xWindow());
            if (window->model().mode() == Mode::closed && !door.closedTakesPointer) {
                EXPECT_TRUE(input.isEmpty()) << "a closed island lets every click through";
                return;
            }
            expectOnTheIsland(input);
        };
        const auto clickTheBottom = [&](TallPanel& panel) {
            const QPoint at = panel.button->mapToGlobal(panel.button->rect().center());
            testkit::xdotool({"mousemove", "--sync", QString::number(at.x()),
                              QString::number(at.y()), "click", "1"});
            EXPECT_TRUE(testkit::pumpUntil([&] { return panel.clicks == 1; }))
                << "a click on the panel's last control at " << at.y() << " reaches it";
        };

        settle();
        expectInputOnTheIsland("closed");
        if (!door.notch) {
            window->peek();
            settle();
            expectInputOnTheIsland("peek");
        }
        auto* first = new TallPanel(560);
        window->open(first);
        settle();
        expectInputOnTheIsland("panel");
        clickTheBottom(*first);

        first->setFixedHeight(700);
        settle();
        ASSERT_EQ(window->model().panelHeight(), 708);
        expectInputOnTheIsland("a taller panel");

        window->close();
        settle();
        expectInputOnTheIsland("closed again");

        auto* second = new TallPanel(640);
        window->open(second);
        settle();
        expectInputOnTheIsland("back to the panel");
        clickTheBottom(*second);
        window.reset();
    }
}

// On a desktop without a compositor, the island's clear margins would show black: only the
// outline shows, and just outside it the desktop does, in either appearance.
TEST_F(IslandShapesTest, WithoutACompositorTheDesktopShowsJustOutsideTheOutline) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const bool dark = appearance == Appearance::dark;
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(look.toStdString());
        const QColor colour = dark ? QColor(0x3A, 0x4A, 0x6A) : QColor(0xD8, 0xE4, 0xF0);
        Desktop desktop(colour);
        desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
        desktop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop));
        start(std::nullopt, appearance);

        struct Open {
            const char* name;
            std::function<void()> open;
        };
        for (const Open& open :
             {Open{"peek", [&] { window->peek(); }},
              Open{"panel", [&] { window->open(new PanelView(source, {}, true, m_clock)); }}}) {
            SCOPED_TRACE(open.name);
            open.open();
            settle();
            const QRect frame = window->panel().geometry();
            const QPoint origin = frame.topLeft() - QPoint(20, 0);
            // Halfway down, where the shoulders no longer flare: the first pixel in from the
            // left that the outline holds is the body's edge.
            const QPainterPath outline = view().settledOutline();
            const int row = island().center().y();
            int left = 0;
            while (left < frame.width() && !outline.contains(QPointF(left + 0.5, row + 0.5))) {
                ++left;
            }
            const QPoint edge = frame.topLeft() + QPoint(left, row);
            const QPoint below = frame.topLeft() + QPoint(island().center().x(), island().bottom());
            const std::vector<QPoint> desktopShows = {edge - QPoint(3, 0), below + QPoint(0, 3),
                                                      frame.bottomLeft() + QPoint(1, -1),
                                                      frame.bottomRight() - QPoint(1, 1)};
            QImage grab;
            const auto at = [&](QPoint global) { return grab.pixelColor(global - origin); };
            // The server draws a translucent window onto the screen when it has time to.
            EXPECT_TRUE(testkit::pumpUntil(
                [&] {
                    grab = testkit::saveScreenGrab(frame.adjusted(-20, 0, 20, 20), "island",
                                                   QStringLiteral("no-compositor-%1-%2")
                                                       .arg(QString::fromLatin1(open.name), look));
                    return !grab.isNull() && at(edge + QPoint(3, 0)).lightness() < 40 &&
                           std::ranges::all_of(desktopShows,
                                               [&](QPoint p) { return at(p) == colour; });
                },
                testkit::kStateLimit));
            ASSERT_FALSE(grab.isNull());
            for (const QPoint& p : desktopShows) {
                EXPECT_EQ(at(p).name().toStdString(), colour.name().toStdString())
                    << "in the window's margin at " << (p - frame.topLeft()).x() << ","
                    << (p - frame.topLeft()).y();
            }
            EXPECT_LT(at(edge + QPoint(3, 0)).lightness(), 40) << "the island itself is black";
        }
        window.reset();
    }
}

// A compositor that comes blends the margins itself: the whole window shows again. One that goes
// leaves the outline to show once more.
TEST_F(IslandShapesTest, TheShapeFollowsACompositorThatComesAndGoes) {
    start(std::nullopt);
    window->peek();
    settle();
    const QRegion outline = XWindowShapes::bounding(xWindow());
    SCOPED_TRACE("no compositor: the outline alone shows");
    expectOnTheIsland(outline);
    const QRect whole(QPoint(0, 0), window->panel().size());
    {
        testkit::FakeCompositor compositor;
        ASSERT_TRUE(compositor.owns());
        EXPECT_TRUE(
            testkit::pumpUntil([&] { return XWindowShapes::bounding(xWindow()) == whole; }));
        // The pointer is still taken only on the island.
        expectOnTheIsland(XWindowShapes::input(xWindow()));
    }
    EXPECT_TRUE(testkit::pumpUntil([&] { return XWindowShapes::bounding(xWindow()) == outline; }));
}

} // namespace
} // namespace wyndlark::ui
