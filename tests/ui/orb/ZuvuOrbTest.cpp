#include "app/ui/orb/ZuvuOrb.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/orb/ChargedZuvu.h"
#include "app/ui/orb/OrbeMotor.h"
#include "app/ui/orb/OrbeView.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/ui/Screenshot.h"

#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace wyndlark::ui {
namespace {

using runtime::Seconds;

// A window holding one orb at its centre, with a look and an animator of its own on a manual
// clock, so that the aura's frames and the mark's glow move only when the test says.
class OrbStage {
public:
    // `showFirst`: the orb comes into a window already on screen, so its entrance plays.
    OrbStage(ZuvuOrb::Options options, Look look, OrbeMotor* motor,
             Animator::Pace pace = Animator::Pace::frames, bool showFirst = false)
        : m_animator(m_clock, pace)
        , m_environment(look, m_animator) {
        const int side =
            static_cast<int>(std::ceil(options.diameter * std::max(options.auraScale, 1.0))) + 4;
        m_window.resize(side, side);
        m_environment.install(m_window);
        if (showFirst) {
            show();
        }
        orb = new ZuvuOrb(options, m_clock, motor, &m_window);
        orb->move((side - orb->width()) / 2, (side - orb->height()) / 2);
        orb->show();
    }

    // Shows the window and waits until it is on screen, as the aura needs to run.
    void show() {
        m_window.show();
        ASSERT_TRUE(testkit::pumpUntil(
            [this] { return m_window.windowHandle() && m_window.windowHandle()->isExposed(); }));
    }
    void advance(double seconds) {
        for (double done = 0; done < seconds - 1e-9; done += 1.0 / 120) {
            m_clock.advance(Seconds(1.0 / 120));
        }
    }
    [[nodiscard]] OrbeView* aura() const { return m_window.findChild<OrbeView*>(); }
    [[nodiscard]] QImage shot(const QString& state, bool dark) {
        return testkit::saveScreenshot(m_window, "orb", state, testkit::windowBackdrop(dark));
    }

    runtime::ManualClock m_clock;
    Animator m_animator;
    LookEnvironment m_environment;
    QWidget m_window;
    ZuvuOrb* orb = nullptr;
};

// The aura's pixels, as the window shows them.
QImage auraPixels(OrbStage& stage) {
    return stage.aura()->grab().toImage();
}

Look lookOf(bool dark, bool reduceMotion = false) {
    return Look{dark ? Appearance::dark : Appearance::light, reduceMotion, false};
}

// Whether the aura put any colour at the point (in points) of a screenshot at ratio 2.
QColor pixelAt(const QImage& image, QPointF point) {
    return image.pixelColor(static_cast<int>(point.x() * 2), static_cast<int>(point.y() * 2));
}

TEST(ZuvuOrbTest, TheAuraSpillsBeyondTheOrbUnderneathAndTakesNoPointer) {
    OrbeMotor* motor = OrbeMotor::shared();
    ASSERT_NE(motor, nullptr);
    OrbStage stage({.diameter = 26, .phase = OrbPhase::idle, .auraScale = 1.9}, lookOf(false),
                   motor);
    stage.show();
    OrbeView* aura = stage.aura();
    ASSERT_NE(aura, nullptr);
    EXPECT_EQ(stage.orb->size(), QSize(26, 26)) << "the orb lays out as its disc";
    EXPECT_EQ(aura->size(), QSize(49, 49)) << "26 × 1.9 = 49.4 pt square";
    EXPECT_EQ(aura->geometry().center(), stage.orb->geometry().center());
    EXPECT_EQ(aura->parentWidget(), stage.orb->parentWidget());
    EXPECT_TRUE(aura->isVisible());
    // Under the disc in the stacking order, and invisible to the pointer.
    const auto& siblings = stage.m_window.children();
    EXPECT_LT(siblings.indexOf(aura), siblings.indexOf(stage.orb));
    EXPECT_EQ(stage.m_window.childAt(aura->geometry().topLeft() + QPoint(3, 3)), nullptr);
    EXPECT_EQ(stage.m_window.childAt(stage.orb->geometry().center()), stage.orb);

    // It follows the orb, and hides with it.
    stage.orb->move(stage.orb->pos() + QPoint(2, 1));
    EXPECT_EQ(aura->geometry().center(), stage.orb->geometry().center());
    stage.orb->hide();
    EXPECT_FALSE(aura->isVisible());
}

TEST(ZuvuOrbTest, IdleToAwakeGoesSolidAtOnceAndOnlyTheGlowAnimates) {
    for (const bool reduceMotion : {false, true}) {
        OrbStage stage({.diameter = 52, .phase = OrbPhase::idle, .auraScale = 1},
                       lookOf(true, reduceMotion), nullptr, Animator::Pace::instant);
        std::map<QString, Animator::Change> changes;
        stage.m_animator.setRecorderForTesting(
            [&changes](const Animator::Change& change) { changes[change.value] = change; });
        // A point inside the crescent's body that the outline leaves dark.
        const QPointF body = QRectF(stage.orb->geometry()).center() + QPointF(0, 4);
        const QColor accent = Theme::accent.resolve(Appearance::dark);
        EXPECT_NE(pixelAt(stage.shot("idle-charge", true), body), accent);

        stage.orb->setPhase(OrbPhase::awake);
        ASSERT_TRUE(changes.contains("charge"));
        EXPECT_EQ(changes["charge"].target, 0.6);
        EXPECT_EQ(changes["charge"].animation,
                  Animation::easeInOut(Seconds(reduceMotion ? 0.2 : 0.6)));
        EXPECT_EQ(pixelAt(stage.shot("awake-charge", true), body), accent)
            << "solid at once, reduce motion " << reduceMotion;
    }
}

TEST(ZuvuOrbTest, AnAwakeAuraMovesWithTheClockAndRestsWhenIdleAndPaused) {
    OrbeMotor* motor = OrbeMotor::shared();
    ASSERT_NE(motor, nullptr);
    OrbStage stage(
        {.diameter = 36, .phase = OrbPhase::awake, .auraScale = 1.6, .pausedWhenIdle = true},
        lookOf(true), motor);
    stage.show();
    stage.advance(1);
    const QImage first = auraPixels(stage);
    stage.advance(0.5);
    EXPECT_NE(auraPixels(stage), first) << "awake, the aura turns";

    stage.orb->setPhase(OrbPhase::idle);
    const QImage resting = auraPixels(stage);
    stage.advance(1);
    EXPECT_EQ(auraPixels(stage), resting) << "idle with pausing asked, it rests";

    // A paused aura follows a change of appearance once, in its settled look.
    stage.m_environment.setLook(lookOf(false));
    ASSERT_TRUE(testkit::pumpUntil([&] { return auraPixels(stage) != resting; }));
    const QImage light = auraPixels(stage);
    stage.advance(1);
    EXPECT_EQ(auraPixels(stage), light);
}

TEST(ZuvuOrbTest, TheAuraStopsItsFramesWhileItsWindowIsOffScreen) {
    OrbeMotor* motor = OrbeMotor::shared();
    ASSERT_NE(motor, nullptr);
    // The mark's glow lands at once, so only the aura's frames wait on the clock.
    OrbStage stage({.diameter = 52, .phase = OrbPhase::awake, .auraScale = 1.75}, lookOf(true),
                   motor, Animator::Pace::instant);
    stage.show();
    EXPECT_EQ(stage.m_clock.pendingCount(), 1U) << "the next frame";

    stage.m_window.hide();
    EXPECT_EQ(stage.m_clock.pendingCount(), 0U);
    const QImage hidden = auraPixels(stage);
    stage.advance(2);
    EXPECT_EQ(auraPixels(stage), hidden);

    stage.show();
    EXPECT_EQ(stage.m_clock.pendingCount(), 1U);
    stage.advance(0.5);
    EXPECT_NE(auraPixels(stage), hidden);
}

TEST(ZuvuOrbTest, ReduceMotionReachesARunningAuraAtOnce) {
    OrbeMotor* motor = OrbeMotor::shared();
    ASSERT_NE(motor, nullptr);
    // Idle and not asked to pause: it turns slowly until Reduce Motion asks it to rest.
    OrbStage stage({.diameter = 36, .phase = OrbPhase::idle, .auraScale = 1.6}, lookOf(true), motor,
                   Animator::Pace::instant);
    stage.show();
    ASSERT_EQ(stage.m_clock.pendingCount(), 1U) << "the next frame";

    stage.m_environment.setLook(lookOf(true, true));
    EXPECT_EQ(stage.m_clock.pendingCount(), 0U) << "no frame waits once it rests";
    const QImage resting = auraPixels(stage);
    stage.advance(1);
    EXPECT_EQ(auraPixels(stage), resting);

    stage.m_environment.setLook(lookOf(true, false));
    EXPECT_EQ(stage.m_clock.pendingCount(), 1U) << "turning again at once";
    stage.advance(0.5);
    EXPECT_NE(auraPixels(stage), resting);
}

// The aura's total coverage in a screenshot.
double coverage(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            sum += image.pixelColor(x, y).alphaF();
        }
    }
    return sum;
}

TEST(ZuvuOrbTest, ANewOrbInAWindowOnScreenGrowsIn) {
    OrbeMotor* motor = OrbeMotor::shared();
    ASSERT_NE(motor, nullptr);
    OrbStage stage({.diameter = 52, .phase = OrbPhase::awake, .auraScale = 1.75}, lookOf(true),
                   motor, Animator::Pace::frames, true);
    ASSERT_NE(stage.aura(), nullptr);
    stage.advance(0.15);
    const double entering = coverage(auraPixels(stage));
    stage.advance(1);
    const double grown = coverage(auraPixels(stage));
    EXPECT_LT(entering, grown * 0.6);

    // Under Reduce Motion it is whole from its first frame.
    OrbStage reduced({.diameter = 52, .phase = OrbPhase::awake, .auraScale = 1.75},
                     lookOf(true, true), motor, Animator::Pace::frames, true);
    reduced.advance(0.15);
    EXPECT_NEAR(coverage(auraPixels(reduced)), grown, grown * 0.1);
}

TEST(ZuvuOrbTest, AnOrbWithoutGlShowsItsDiscAndMarkOnly) {
    OrbStage stage({.diameter = 26, .phase = OrbPhase::loading, .auraScale = 1.9}, lookOf(false),
                   nullptr);
    stage.show();
    EXPECT_EQ(stage.aura(), nullptr);
    const QImage image = stage.shot("without-gl-check", false);
    const QRectF disc = stage.orb->geometry();
    EXPECT_EQ(pixelAt(image, disc.topLeft() - QPointF(6, 6)), testkit::windowBackdrop(false));
    EXPECT_EQ(pixelAt(image, disc.center() + QPointF(-10, 0)),
              Theme::orbDisc.resolve(Appearance::light));
}

// Whether any pixel of a screenshot at ratio 2 outside the disc differs from the window.
bool auraShows(const QImage& image, const QRectF& disc, bool dark) {
    const QColor backdrop = testkit::windowBackdrop(dark);
    const QPointF centre = disc.center() * 2;
    const double outside = disc.width() + 2; // in pixels: the disc's radius and 1 pt more
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool beyond = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) > outside;
            if (beyond && image.pixelColor(x, y) != backdrop) {
                return true;
            }
        }
    }
    return false;
}

TEST(ZuvuOrbTest, Screenshots) {
    OrbeMotor* motor = OrbeMotor::shared();
    ASSERT_NE(motor, nullptr);
    struct Shot {
        const char* name;
        ZuvuOrb::Options options;
        double seconds; // of animation before the picture
        bool withGl;
        bool entering = false;
    };
    const Shot shots[] = {
        {"idle-26", {26, OrbPhase::idle, 1.9, true}, 2, true},
        {"loading-52", {52, OrbPhase::loading, 1.75, false}, 2, true},
        {"awake-26", {26, OrbPhase::awake, 1.9, true}, 2, true},
        {"awake-36", {36, OrbPhase::awake, 1.6, false}, 2, true},
        {"awake-52", {52, OrbPhase::awake, 1.75, false}, 2, true},
        {"mid-entrance-52", {52, OrbPhase::awake, 1.75, false}, 0.25, true, true},
        {"without-gl-26", {26, OrbPhase::awake, 1.9, true}, 0, false},
    };
    for (const bool dark : {false, true}) {
        for (const Shot& shot : shots) {
            const QString name = QString(shot.name) + (dark ? "-dark" : "-light");
            OrbStage stage(shot.options, lookOf(dark), shot.withGl ? motor : nullptr,
                           Animator::Pace::frames, shot.entering);
            stage.show();
            stage.advance(shot.seconds);
            const QImage image = stage.shot(name, dark);
            ASSERT_FALSE(image.isNull()) << name.toStdString();
            // Outside the disc, the aura shows, or the window does.
            EXPECT_EQ(auraShows(image, stage.orb->geometry(), dark), shot.withGl)
                << name.toStdString();
        }
    }
}

} // namespace
} // namespace wyndlark::ui
