#include "StatusItemDesktopTest.h"

namespace wyndlark {
namespace {

using testkit::AccessibleElement;

const QString kAwakeMark = QStringLiteral("Wyndlark, keeping the Mac awake");
const QString kIsland = QStringLiteral("Wyndlark");

// A desktop of one colour across the top of the screen, under every window shown after it: the
// bare server's is black, which a window's black margins would match.
class Wallpaper {
public:
    static inline const QColor kColour{0x3A, 0x4A, 0x6A};

    explicit Wallpaper(const testkit::VirtualDisplay& display) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display.name());
        m_process.setProcessEnvironment(environment);
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start("xmessage", {"-geometry", "1512x480+0+0", "-bg", kColour.name(), "-fg",
                                     kColour.name(), "-name", "wallpaper", " "});
    }
    ~Wallpaper() {
        m_process.kill();
        m_process.waitForFinished();
    }
    Wallpaper(const Wallpaper&) = delete;
    Wallpaper& operator=(const Wallpaper&) = delete;
    // Once it shows.
    [[nodiscard]] bool shows(const testkit::VirtualDisplay& display) const {
        return testkit::pumpUntil(
            [&] {
                const QImage screen = display.grab();
                return !screen.isNull() && QColor(screen.pixel(756, 300)) == kColour;
            },
            testkit::kStateLimit);
    }

private:
    QProcess m_process;
};

// The panel as people reach it through the island: after resting on the strip until the peek
// shows, from the island over a notch, and from the peek there. Every door gives a panel that
// takes clicks down to its last control.
class IslandPanelEndToEndTest : public testkit::StatusItemDesktopTest {
protected:
    // The island as a whole reading shows it (a search reads no places), once `holds` accepts
    // its place.
    [[nodiscard]] std::optional<AccessibleElement>
    island(const std::function<bool(const QRect&)>& holds,
           std::chrono::milliseconds limit = testkit::kStateLimit) const {
        std::optional<AccessibleElement> found;
        (void)testkit::pumpUntil(
            [&] {
                for (const auto& e : m_desktop.reader().shown(m_run->pid())) {
                    if (e.name == kIsland && holds(e.extents)) {
                        found = e;
                    }
                }
                return found.has_value();
            },
            limit);
        return found;
    }
    // The island once its window is more than `height` pixels tall: a peek or a panel (where it
    // is no button, only what holds the panel).
    [[nodiscard]] std::optional<AccessibleElement> islandTallerThan(int height) const {
        return island([&](const QRect& r) { return r.height() > height; });
    }
    // Rests the pointer on `at` until the island peeks; the peek.
    [[nodiscard]] std::optional<AccessibleElement> restUntilThePeek(QPoint at) const {
        EXPECT_TRUE(m_desktop.display().xdotool(
            {"mousemove", QString::number(at.x()), QString::number(at.y())}));
        return islandTallerThan(100);
    }
    [[nodiscard]] bool extendedBeyond(runtime::WallTime endsAt) const {
        return runningSession(
                   [&](const Session& s) { return s.endsAt > endsAt + runtime::Seconds(60); })
            .has_value();
    }
};

// Rested on until the peek shows, then clicked: the panel takes a click on "Start", far below
// the peek's height, and its clear margins show the desktop, not black, on this server without a
// compositor.
TEST_F(IslandPanelEndToEndTest, APanelOpenedFromTheShowingPeekTakesClicksDownToItsBottom) {
    const Wallpaper wallpaper(m_desktop.display());
    ASSERT_TRUE(wallpaper.shows(m_desktop.display()));
    launchReady();
    const auto mark = waitFor(kButton, kIdleMark);
    ASSERT_TRUE(mark) << shown();
    const auto peek = restUntilThePeek(mark->extents.center());
    ASSERT_TRUE(peek) << shown();
    ASSERT_TRUE(m_desktop.display().click(mark->extents.center()));
    const auto start = waitFor(kButton, "Start");
    ASSERT_TRUE(start) << shown();
    ASSERT_GT(start->extents.top(), peek->extents.bottom()) << "a control below the peek's reach";

    const auto panel = islandTallerThan(start->extents.bottom());
    ASSERT_TRUE(panel) << shown();
    // Beside the island's top, in the window's clear margins, above the setup window.
    const std::vector<QPoint> margins = {panel->extents.topLeft() + QPoint(10, 40),
                                         panel->extents.topRight() + QPoint(-10, 40)};
    QImage screen;
    EXPECT_TRUE(testkit::pumpUntil(
        [&] {
            screen = m_desktop.display().grab();
            return !screen.isNull() && std::ranges::all_of(margins, [&](QPoint p) {
                return QColor(screen.pixel(p)) == Wallpaper::kColour;
            });
        },
        testkit::kStateLimit))
        << "the margins show " << QColor(screen.pixel(margins.front())).name().toStdString();
    EXPECT_TRUE(m_desktop.saveGrab("island", "desktop-panel-from-peek"));

    ASSERT_TRUE(m_desktop.display().click(start->extents.center()));
    EXPECT_TRUE(m_run->waitForLog("session started until")) << m_run->log().toStdString();
    EXPECT_TRUE(runningSession()) << m_run->log().toStdString();
}

// With a notch and a session, the island stands for the strip: a click on its pill, and a click
// on the peek it shows when rested on, each open a panel whose "Add" takes the click; once the
// notch has gone, the strip's panel still takes a hold on its bar.
TEST_F(IslandPanelEndToEndTest, EveryDoorToThePanelOverTheNotchGivesAPanelThatTakesClicks) {
    sim({"screen", "notch", "200x32"});
    launchReady();
    openPanel();
    click(kButton, "Start");
    ASSERT_TRUE(m_run->waitForLog("session started until")) << m_run->log().toStdString();
    auto session = runningSession();
    ASSERT_TRUE(session) << m_run->log().toStdString();
    ASSERT_TRUE(waitForNo(kButton, kAwakeMark)) << "the island stands for the strip\n" << shown();

    struct Door {
        const char* name;
        std::function<void(QPoint pill)> open;
    };
    const std::vector<Door> doors = {
        {"the pill", [&](QPoint pill) { ASSERT_TRUE(m_desktop.display().click(pill)); }},
        {"the peek",
         [&](QPoint pill) {
             const auto peek = restUntilThePeek(pill);
             ASSERT_TRUE(peek) << shown();
             // Under the notch, on the card's first line.
             ASSERT_TRUE(m_desktop.display().click(
                 QPoint(peek->extents.center().x(), peek->extents.top() + 50)));
         }},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        outlastReopenGuard();
        // Away from the island first: a peek opens only for a pointer that comes to rest on it.
        ASSERT_TRUE(m_desktop.display().xdotool({"mousemove", "700", "600"}));
        // The closed pill, once the island has shrunk back to it.
        const auto pill = island([](const QRect& r) { return r.height() < 40; });
        ASSERT_TRUE(pill) << shown();
        door.open(pill->extents.center());
        ASSERT_FALSE(HasFatalFailure());
        const auto add = waitFor(kButton, "Add 4h");
        ASSERT_TRUE(add) << shown();
        ASSERT_GT(add->extents.top(), 206) << "a control below the peek's reach";
        ASSERT_TRUE(m_desktop.display().click(add->extents.center()));
        EXPECT_TRUE(extendedBeyond(session->endsAt)) << m_run->log().toStdString();
        session = runningSession();
        ASSERT_TRUE(session);
    }

    sim({"screen", "notch", "none"});
    outlastReopenGuard();
    click(kButton, kAwakeMark);
    const auto bar = holdBar();
    ASSERT_TRUE(bar) << shown();
    holdToEnd(bar->extents.center());
}

// A right click on the strip right after the pointer reached it: the peek that was due shows
// neither over the menu nor under it while the menu is up.
TEST_F(IslandPanelEndToEndTest, NoPeekOpensWhileTheStatusMenuIsUp) {
    launchReady();
    ASSERT_TRUE(openStatusMenu(kIdleMark)) << shown();
    // The peek was due 0.35 s after the pointer came; three times that passes with none.
    EXPECT_FALSE(
        island([](const QRect& r) { return r.height() > 100; }, std::chrono::milliseconds(1500)))
        << shown();
    const auto still = m_desktop.reader().focused();
    EXPECT_TRUE(still && still->role == "menu item") << "the menu is still up";
    EXPECT_TRUE(m_desktop.saveGrab("island", "desktop-menu-without-peek"));
}

} // namespace
} // namespace wyndlark
