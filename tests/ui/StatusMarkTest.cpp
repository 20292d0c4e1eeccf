/*
 * Checks the crescent outline's scaling and hit-testing, then checks the status mark's requests
 * for animated values and renders screenshots of it. The fixture chains a ManualClock into an
 * Animator at instant pace and then into a LookEnvironment. A recorder captures each Change the
 * Animator is asked for, and changes() drains them by value name. Each widget test installs the
 * environment on the window or mark before using it.
 */
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/brand/mark/ZuvuGeometry.h"
#include "app/ui/brand/mark/ZuvuStatusMark.h"
#include "runtime/ManualClock.h"
#include "support/ui/Screenshot.h"

#include <QApplication>
#include <QEnterEvent>
#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::ui {
namespace {

// Bounds come from floating-point path geometry, so each edge is compared within 1e-9 rather than
// exactly.
void expectRect(const QRectF& actual, const QRectF& expected, const char* name) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << name;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << name;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << name;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << name;
}

TEST(ZuvuGeometryTest, TheOutlineFitsAnyRectangleUniformlyAboutItsCentre) {
    struct Fit {
        const char* name;
        QRectF rect;
        QRectF bounds;
    };
    // The reference rectangle is 92 × 46, a 2 : 1 shape, so a fitted outline keeps that ratio and
    // is centred. In the 24 × 14 row, 24 wide gives 12 tall, leaving 1 above and 1 below. In the
    // 10 × 100 row, the outline is 10 × 5 at y = (100 − 5) / 2 = 47.5. An empty rectangle
    // collapses to its own corner point.
    const std::vector<Fit> fits = {
        {"the reference rectangle leaves it unchanged", {4, 12, 92, 46}, {4, 12, 92, 46}},
        {"24 × 14: a 24 × 12 crescent, 1 pt free above and below", {0, 0, 24, 14}, {0, 1, 24, 12}},
        {"10 × 100: 10 wide, centred vertically", {0, 0, 10, 100}, {0, 47.5, 10, 5}},
        {"empty: a point at its centre", {7, 9, 0, 0}, {7, 9, 0, 0}},
    };
    for (const auto& fit : fits) {
        const QPainterPath path = ZuvuGeometry::path(fit.rect);
        expectRect(path.boundingRect(), fit.bounds, fit.name);
        // Every fitted path must use the winding fill rule.
        EXPECT_EQ(path.fillRule(), Qt::WindingFill) << fit.name;
    }
    // The inner edge sags to y = 34 at the middle: the crescent is solid only below it.
    const QPainterPath reference = ZuvuGeometry::path(ZuvuGeometry::kReference);
    // The reference spans y = 12 to 58, so 57 lies just inside the bottom edge and 33 lies above
    // the inner edge.
    EXPECT_FALSE(reference.contains(QPointF(50, 33)));
    EXPECT_TRUE(reference.contains(QPointF(50, 35)));
    EXPECT_TRUE(reference.contains(QPointF(50, 57)));
}

class ZuvuStatusMarkTest : public ::testing::Test {
protected:
    // The recorder is installed in the constructor, so every change the mark requests during a
    // test is captured.
    ZuvuStatusMarkTest() {
        m_animator.setRecorderForTesting(
            [this](const Animator::Change& change) { m_changes.push_back(change); });
    }

    // sendEvent delivers the enter or leave event at once, so the hover changes are recorded
    // before the next line runs.
    void hover(QWidget& widget, bool inside) {
        if (inside) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(&widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&widget, &leave);
        }
    }

    // The targets and animations asked since the last call, by value name.
    std::map<QString, Animator::Change> changes() {
        std::map<QString, Animator::Change> byName;
        for (const auto& change : m_changes) {
            // A later change to the same value overwrites an earlier one, so the map holds only
            // the latest request for each name.
            byName[change.value] = change;
        }
        // Clearing the list makes the next call report only requests made after this one.
        m_changes.clear();
        return byName;
    }

    runtime::ManualClock m_clock;
    // The members are built in declaration order, so the clock exists before the Animator that
    // takes it, and the Animator before the environment.
    Animator m_animator{m_clock, Animator::Pace::instant};
    LookEnvironment m_environment{Look{}, m_animator};
    std::vector<Animator::Change> m_changes;
};

TEST_F(ZuvuStatusMarkTest, StateMovesWithBaseAndHoverWithSnappyAndGrows) {
    QWidget window;
    m_environment.install(window);
    // The mark has the window as its Qt parent, which deletes it when the window goes out of
    // scope.
    auto* mark = new ZuvuStatusMark(ZuvuState::idle, false, &window);
    window.show();
    // An idle mark starts at 34 × 20 with an accessible name that gives its state.
    EXPECT_EQ(mark->size(), QSize(34, 20));
    EXPECT_EQ(mark->accessibleName(), "Wyndlark, idle");

    mark->setState(ZuvuState::awake);
    auto changed = changes();
    EXPECT_EQ(changed["solidOpacity"].target, 1);
    EXPECT_EQ(changed["outlineOpacity"].target, 0);
    EXPECT_EQ(changed["glowOpacity"].target, 0.8);
    EXPECT_EQ(changed["solidOpacity"].animation, Motion::base());
    EXPECT_EQ(mark->accessibleName(), "Wyndlark, keeping the Mac awake");

    // Hovering an awake mark grows it to 1.08 with the snappy motion and raises the glow. Leaving
    // returns the scale to 1.0 and the glow radius to 2.
    hover(*mark, true);
    changed = changes();
    EXPECT_EQ(changed["scale"].target, 1.08);
    EXPECT_EQ(changed["glowOpacity"].target, 1.0);
    EXPECT_EQ(changed["glowRadius"].target, 3);
    EXPECT_EQ(changed["scale"].animation, Motion::snappy());
    EXPECT_FALSE(changed.contains("solidOpacity")) << "hovering leaves the layers alone";
    EXPECT_EQ(mark->accessibleName(), "Wyndlark, keeping the Mac awake");

    hover(*mark, false);
    changed = changes();
    EXPECT_EQ(changed["scale"].target, 1.0);
    EXPECT_EQ(changed["glowRadius"].target, 2);
}

TEST_F(ZuvuStatusMarkTest, UnderReduceMotionHoverOnlyBrightensTheGlowAndNothingAnimates) {
    QWidget window;
    m_environment.install(window);
    // The second argument is true here, the setting this test's name calls Reduce Motion.
    auto* mark = new ZuvuStatusMark(ZuvuState::idle, true, &window);
    hover(*mark, true);
    auto changed = changes();
    EXPECT_EQ(changed["glowOpacity"].target, 0.7);
    EXPECT_EQ(changed["glowRadius"].target, 3);
    EXPECT_FALSE(changed.contains("scale")) << "never grows";
    mark->setState(ZuvuState::awake);
    // After a state change, no recorded change carries an animation, so every value jumps straight
    // to its target.
    for (const auto& [name, change] : changes()) {
        EXPECT_FALSE(change.animation.has_value()) << name.toStdString();
    }
}

TEST_F(ZuvuStatusMarkTest, Screenshots) {
    const QColor accent = Theme::accent.resolve(Appearance::light);
    // The loops cover eight renders: light and dark, idle and awake, each resting and hovered.
    for (const bool dark : {false, true}) {
        m_environment.setLook(Look{dark ? Appearance::dark : Appearance::light, false, false});
        for (const auto state : {ZuvuState::idle, ZuvuState::awake}) {
            for (const bool hovered : {false, true}) {
                // This mark has no parent and lives on the stack, so the environment is installed
                // on it directly.
                ZuvuStatusMark mark(state, false);
                m_environment.install(mark);
                hover(mark, hovered);
                const QString name = QString(state == ZuvuState::awake ? "awake" : "idle") +
                                     (hovered ? "-hovered" : "-resting") +
                                     (dark ? "-dark" : "-light");
                const QImage image = testkit::saveScreenshot(mark, "status-mark", name,
                                                             testkit::windowBackdrop(dark));
                ASSERT_FALSE(image.isNull()) << name.toStdString();
                // Inside the crescent, between its inner and outer edge (17, 12.6 pt), only the
                // solid mark is lime.
                const QColor inside = image.pixelColor(34, 25);
                // The pixel must match the light-mode accent exactly when the mark is awake, and
                // must differ from it when idle.
                EXPECT_EQ(inside.rgb() == accent.rgb(), state == ZuvuState::awake)
                    << name.toStdString();
                // The capsule's left end (1.5, 10 pt) is carbon in light only.
                const QColor end = image.pixelColor(3, 20);
                // The end pixel equals the backdrop only in dark mode. In light mode it must
                // differ from the backdrop.
                EXPECT_EQ(end.rgb() == testkit::windowBackdrop(dark).rgb(), dark)
                    << name.toStdString();
            }
        }
    }
}

} // namespace
} // namespace wyndlark::ui
