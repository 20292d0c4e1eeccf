/*
 * Tests the status strip drawn from a MenuBarModel on a manual clock. The fixture creates each
 * strip with callbacks that log taps and width changes. Tests change the model and advance the
 * clock to move the strip through its phases. They then check the animator requests, paint counts,
 * text measurement, tooltips, hit targets, accessibility and screenshots. The model, clock and
 * animator belong to the fixture and are shared by every strip a test creates, so tests that loop
 * reset the model fields before each new strip.
 */
#include "app/ui/strip/StatusStripView.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/mark/ZuvuStatusMark.h"
#include "app/ui/components/HoldToEndButton.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/ui/PaintCounter.h"
#include "support/ui/Screenshot.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace wyndlark::ui {

// Prints a measurement face by its enum position, so the names must follow the Face enum's order.
void PrintTo(StripTextMeasure::Face face, std::ostream* out) {
    static const char* const names[] = {"box", "error", "countdown"};
    *out << names[static_cast<int>(face)];
}

namespace {

using runtime::Seconds;

class StatusStripViewTest : public ::testing::Test {
protected:
    // A strip on a manual clock, its callbacks recorded.
    std::unique_ptr<StatusStripView> makeStrip(bool dark = false, bool reduceMotion = false) {
        // The look is set before the strip is built, so the strip starts in the requested
        // appearance and motion setting.
        m_environment.setLook(Look{dark ? Appearance::dark : Appearance::light, reduceMotion});
        StripCallbacks callbacks;
        callbacks.onTapIcon = [this] { m_taps.push_back("icon"); };
        // Pill taps are logged by field name, for example "hours", so the test can see which box
        // was hit.
        callbacks.onTapPill = [this](DurationField field) {
            m_taps.push_back(durationFieldName(field));
        };
        callbacks.onTapCountdown = [this] { m_taps.push_back("countdown"); };
        callbacks.onHoldEnd = [this] { m_taps.push_back("hold"); };
        // Each width the strip reports is kept, so tests can check whether or not the width
        // changed.
        callbacks.onWidthChange = [this](double width) { m_widths.push_back(width); };
        auto strip = std::make_unique<StatusStripView>(m_model, m_clock, m_animator, callbacks);
        m_environment.install(*strip);
        return strip;
    }

    // Opens the boxes as the keyboard entry stages them, and lets the stage land.
    void open(int visible = 3) {
        // Stages the boxes the way keyboard entry does: one visible box at a time, up to
        // `visible`. The focus ring shows only when all three are open. One second on the clock
        // lets the staging animations finish.
        m_model.setPhase(PhaseEntering{EntryMode::start});
        m_model.setSlotsPresent(true);
        for (int i = 1; i <= visible; ++i) {
            m_model.setVisiblePills(i);
        }
        m_model.setFocusVisible(visible == 3);
        m_clock.advance(Seconds(1));
    }

    // What the animator was asked for `value`, each target with its animation.
    [[nodiscard]] std::vector<std::pair<double, std::optional<Animation>>>
    asked(const QString& value) const {
        // Picks out the recorded changes for one animated value, in the order they were requested,
        // with the target and animation of each.
        std::vector<std::pair<double, std::optional<Animation>>> asked;
        for (const auto& change : m_changes) {
            if (change.value == value) {
                asked.emplace_back(change.target, change.animation);
            }
        }
        return asked;
    }

    // Members are built in the order they are declared. The animator takes the clock and the
    // environment takes the animator, so this order must be kept.
    runtime::ManualClock m_clock;
    Animator m_animator{m_clock};
    LookEnvironment m_environment{Look{}, m_animator};
    MenuBarModel m_model;
    std::vector<QString> m_taps;
    std::vector<double> m_widths;
    std::vector<Animator::Change> m_changes;
};

using Asked = std::vector<std::pair<double, std::optional<Animation>>>;

TEST_F(StatusStripViewTest, TheMarkBouncesOnEveryClickAndKeepsStillUnderReduceMotion) {
    m_animator.setRecorderForTesting(
        [this](const Animator::Change& change) { m_changes.push_back(change); });
    // Two icon clicks each request a snappy move to 0.86 and back to 1.0. With reduced motion the
    // mark is given no targets at all.
    for (const bool reduce : {false, true}) {
        m_changes.clear();
        const auto strip = makeStrip(false, reduce);
        strip->show();
        for (int click = 0; click < 2; ++click) {
            m_model.bounceIcon();
            m_clock.advance(Seconds(1));
        }
        const Asked bounce = {{0.86, Motion::snappy()}, {1.0, Motion::snappy()}};
        EXPECT_EQ(asked("mark.bounce"),
                  reduce ? Asked{} : (Asked{bounce[0], bounce[1], bounce[0], bounce[1]}))
            << reduce;
    }
}

TEST_F(StatusStripViewTest, TheCountdownTheRingAndTheErrorFadeInAsTheyCome) {
    m_animator.setRecorderForTesting(
        [this](const Animator::Change& change) { m_changes.push_back(change); });
    struct Case {
        const char* name;
        bool reduce;
        std::function<void(StatusStripView&)> arrange;
        std::vector<std::pair<QString, Asked>> asked;
    };
    // A running strip needs both the Running phase and a manager state that carries the countdown
    // text.
    const auto running = [this](StatusStripView& strip) {
        m_model.setPhase(PhaseRunning{});
        strip.setManagerState(true, "1:29:59");
    };
    const auto failed = [this](StatusStripView&) {
        open();
        m_model.setStartError(QStringLiteral("Couldn\u2019t start"));
    };
    // An instant target with no animation (nullopt) sets the start scale, and an animated target
    // moves to 1. Reduced motion keeps the opacity fade with the reduced curve and drops every
    // scale request.
    const std::vector<Case> cases = {
        {"starting",
         false,
         [this](auto&) { m_model.setPhase(PhaseStarting{}); },
         {{"countdown.opacity", {{1, Motion::base()}}},
          {"countdown.scale", {{0.7, std::nullopt}, {1, Motion::base()}}}}},
        {"starting, reduced",
         true,
         [this](auto&) { m_model.setPhase(PhaseStarting{}); },
         {{"countdown.opacity", {{1, Motion::reduced()}}}, {"countdown.scale", {}}}},
        {"running",
         false,
         running,
         {{"countdown.opacity", {{1, Motion::base()}}},
          {"ring.opacity", {{1, Motion::base()}}},
          {"ring.scale", {{0.5, std::nullopt}, {1, Motion::base()}}}}},
        {"running, reduced",
         true,
         running,
         {{"ring.opacity", {{1, Motion::reduced()}}}, {"ring.scale", {}}}},
        {"a failed start", false, failed, {{"error.opacity", {{1, Motion::base()}}}}},
        {"a failed start, reduced", true, failed, {{"error.opacity", {{1, Motion::reduced()}}}}},
    };
    // The model is shared by every strip, so it goes back to idle before each case. Changes are
    // cleared after show, so only the requests made by the arrange step are compared.
    for (const auto& c : cases) {
        m_model.setPhase(PhaseIdle{});
        m_model.setSlotsPresent(false);
        m_model.setVisiblePills(0);
        m_model.setStartError(std::nullopt);
        const auto strip = makeStrip(false, c.reduce);
        strip->show();
        m_changes.clear();
        c.arrange(*strip);
        for (const auto& [value, expected] : c.asked) {
            EXPECT_EQ(asked(value), expected) << c.name << ": " << value.toStdString();
        }
    }
}

using testkit::PaintCounter;

TEST_F(StatusStripViewTest, ACountdownTickRedrawsTheCountdownAlone) {
    const auto strip = makeStrip(true);
    m_model.setPhase(PhaseRunning{});
    strip->setManagerState(true, "1:29:59");
    strip->show();
    // Waits until the strip is on screen and then lets its first animations finish. Only after
    // that are paints counted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(strip.get()));
    m_clock.advance(Seconds(1));
    QCoreApplication::processEvents();
    auto* mark = strip->findChild<ZuvuStatusMark*>();
    auto* ring = strip->findChild<HoldToEndButton*>();
    ASSERT_NE(mark, nullptr);
    ASSERT_NE(ring, nullptr);
    // Each counter sees only its own widget's paints, so a strip repaint can be told apart from
    // mark or ring repaints.
    PaintCounter strokes(*strip);
    PaintCounter markStrokes(*mark);
    PaintCounter ringStrokes(*ring);
    const double width = strip->layout().width;

    strip->setManagerState(true, "1:29:58");
    QCoreApplication::processEvents();
    ASSERT_EQ(strip->layout().width, width) << "the digits are as wide as before";
    // One paint of the strip for the new second, while the mark and ring children are not
    // repainted.
    EXPECT_EQ(strokes.paints, 1) << "the new second is drawn";
    EXPECT_EQ(markStrokes.paints, 0) << "the mark did not change";
    EXPECT_EQ(ringStrokes.paints, 0) << "nor did the ring";
}

TEST_F(StatusStripViewTest, ATickMeasuresItsNewDigitsAloneAndAFontChangeMeasuresAllAgain) {
    using Face = StripTextMeasure::Face;
    using Measured = std::vector<std::pair<Face, QString>>;
    const auto strip = makeStrip();
    m_model.setPhase(PhaseRunning{});
    strip->setManagerState(true, "9:59");
    Measured measured;
    // A fake measure of 7 units per character, logging each call. The calls made by the first
    // layout are then cleared.
    strip->setMeasureForTesting([&measured](Face face, const QString& text) {
        measured.emplace_back(face, text);
        return 7.0 * static_cast<double>(text.size());
    });
    measured.clear();

    strip->setManagerState(true, "10:00");
    // "10:00" has a different length from "9:59", so it is measured: 5 × 7 = 35 units plus the
    // trailing space.
    EXPECT_EQ(measured, (Measured{{Face::countdown, "10:00"}}));
    ASSERT_TRUE(strip->layout().countdown);
    EXPECT_EQ(strip->layout().countdown->rect.width(), 35 + StripLayout::kCountdownTrailing)
        << "the layout takes the new width";
    measured.clear();
    m_model.setFocusVisible(true);
    // Showing the focus ring changes no text, so nothing is measured again.
    EXPECT_EQ(measured, Measured{}) << "a change that moves no text measures none";
    strip->setManagerState(true, "09:59");
    measured.clear();
    strip->setManagerState(true, "09:58");
    // "09:59" and "09:58" have the same length and differ only in digits, so the cached width is
    // reused and nothing is measured.
    EXPECT_EQ(measured, Measured{}) << "every digit is as wide in this font: only digits moved";
    EXPECT_EQ(strip->layout().countdown->rect.width(), 35 + StripLayout::kCountdownTrailing);

    // A font change measures again every box placeholder in the box face, then the countdown. No
    // error is shown, so no error text is measured.
    QEvent fontChange(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(strip.get(), &fontChange);
    Measured all;
    for (const auto field : DurationInput::allFields) {
        all.emplace_back(Face::box, DurationInput::placeholder(field));
    }
    all.emplace_back(Face::countdown, "09:58");
    EXPECT_EQ(measured, all);

    // In a font whose ones are narrower, the new digits are measured.
    strip->setMeasureForTesting([&measured](Face face, const QString& text) {
        measured.emplace_back(face, text);
        return 7.0 * static_cast<double>(text.size()) - 3.0 * static_cast<double>(text.count('1'));
    });
    measured.clear();
    strip->setManagerState(true, "09:51");
    ASSERT_FALSE(measured.empty());
    EXPECT_EQ(measured.back(), std::pair(Face::countdown, QString("09:51")));
    EXPECT_EQ(strip->layout().countdown->rect.width(), 32 + StripLayout::kCountdownTrailing);
}

TEST_F(StatusStripViewTest, EachShownBoxTellsItsRangeUnderThePointer) {
    const auto strip = makeStrip();
    strip->show();
    // Only days and hours are open. The minutes box has a layout rectangle but is hidden, so it
    // must give no tooltip.
    open(2);
    struct Case {
        const char* name;
        std::size_t box;
        std::optional<QString> tip;
    };
    const std::vector<Case> cases = {
        {"days", 0, "Up to 30 days"},
        {"hours", 1, "0\u201323"},
        {"minutes, not shown yet", 2, std::nullopt},
    };
    for (const auto& c : cases) {
        // Hides any tooltip from the previous case and waits until it is gone, so the visibility
        // checked below comes from this event alone.
        QToolTip::hideText();
        ASSERT_TRUE(testkit::pumpUntil([] { return !QToolTip::isVisible(); }));
        const QPoint at = (*strip->layout().boxes)[c.box].rect.center().toPoint();
        QHelpEvent help(QEvent::ToolTip, at, strip->mapToGlobal(at));
        QApplication::sendEvent(strip.get(), &help);
        EXPECT_EQ(QToolTip::isVisible(), c.tip.has_value()) << c.name;
        if (c.tip) {
            EXPECT_EQ(QToolTip::text(), *c.tip) << c.name;
        }
    }
}

TEST_F(StatusStripViewTest, StagingAndFoldingNeverMoveTheWidth) {
    const auto strip = makeStrip();
    m_model.setPhase(PhaseEntering{EntryMode::start});
    m_model.setSlotsPresent(true);
    // The width reported after the slots appear. Staging and folding must not report any new width
    // after it.
    const double width = m_widths.back();
    const auto widthsBefore = m_widths.size();
    for (const int visible : {1, 2, 3}) {
        m_model.setVisiblePills(visible);
        // Each step waits 0.04 s, enough to start the stage animations without finishing them.
        m_clock.advance(Seconds(0.04));
    }
    m_model.setPillsCollapsing(true);
    for (const int visible : {2, 1, 0}) {
        m_model.setVisiblePills(visible);
        m_clock.advance(Seconds(0.04));
    }
    EXPECT_EQ(m_widths.size(), widthsBefore) << "no width change while staging or folding";
    // The widget's width is the reported width rounded up to whole pixels.
    EXPECT_EQ(strip->width(), static_cast<int>(std::ceil(width)));
    m_model.setPillsCollapsing(false);
    m_model.setSlotsPresent(false);
    // Once folding ends and the slots are gone, the strip reports a narrower width.
    EXPECT_LT(m_widths.back(), width);
}

TEST_F(StatusStripViewTest, ClicksGoBackThroughTheCallbacks) {
    const auto strip = makeStrip();
    strip->show();
    open(2);
    const auto click = [&](QPointF at) {
        // The mark and the boxes can be child widgets. The click goes to the child under the
        // point, in that child's coordinates, or to the strip if no child is there.
        QWidget* target = strip->childAt(at.toPoint());
        QWidget* receiver = target ? target : strip.get();
        QTest::mouseClick(receiver, Qt::LeftButton, {},
                          receiver->mapFrom(strip.get(), at.toPoint()));
    };
    click(strip->layout().mark.rect.center());
    click((*strip->layout().boxes)[1].rect.center());
    // The minutes box is hidden: a click there reaches nothing.
    click((*strip->layout().boxes)[2].rect.center());
    // Only the mark and the hours box answer. The hidden minutes box logs nothing.
    EXPECT_EQ(m_taps, (std::vector<QString>{"icon", "hours"}));
}

TEST_F(StatusStripViewTest, AssistiveTechnologiesReadTheReachableParts) {
    struct Case {
        const char* name;
        std::function<void(StatusStripView&)> arrange;
        std::vector<QString> names;
    };
    // The mark's name changes with the phase: "idle" before a session, "keeping the Mac awake"
    // once starting or running.
    const QString mark = "Wyndlark, idle";
    const QString awake = "Wyndlark, keeping the Mac awake";
    const std::vector<Case> cases = {
        {"idle", [](auto&) {}, {mark}},
        {"two boxes staged", [this](auto&) { open(2); }, {mark, "Days", "Hours"}},
        {"a failed start",
         [this](auto&) {
             open();
             m_model.setStartError(QStringLiteral("Couldn\u2019t start"));
         },
         {mark, "Days", "Hours", "Minutes", "Start failed"}},
        {"starting",
         [this](auto&) { m_model.setPhase(PhaseStarting{}); },
         {awake, "Starting session"}},
        {"running",
         [this](auto& strip) {
             m_model.setPhase(PhaseRunning{});
             strip.setManagerState(true, "1:29:59");
         },
         {awake, "Time left 1:29:59", "End session"}},
    };
    for (const auto& c : cases) {
        m_model.setPhase(PhaseIdle{});
        m_model.setSlotsPresent(false);
        m_model.setVisiblePills(0);
        m_model.setStartError(std::nullopt);
        const auto strip = makeStrip();
        strip->show();
        c.arrange(*strip);
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(strip.get());
        ASSERT_NE(root, nullptr);
        std::vector<QString> names;
        for (int i = 0; i < root->childCount(); ++i) {
            QAccessibleInterface* child = root->child(i);
            // Invisible children are left out, so each list holds only the parts that can be
            // reached in that state.
            if (child && !child->state().invisible) {
                names.push_back(child->text(QAccessible::Name));
            }
        }
        EXPECT_EQ(names, c.names) << c.name;
    }
}

TEST_F(StatusStripViewTest, TheMarkAndTheRingAreButtonsThatActAtOnce) {
    const auto strip = makeStrip();
    strip->show();
    m_model.setPhase(PhaseRunning{});
    strip->setManagerState(true, "1:29:59");
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(strip.get());
    ASSERT_NE(root, nullptr);
    std::vector<QAccessibleInterface*> buttons;
    for (int i = 0; i < root->childCount(); ++i) {
        // While running, the strip's only buttons are the mark and the ring, in that order.
        if (root->child(i)->role() == QAccessible::Button) {
            buttons.push_back(root->child(i));
        }
    }
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[1]->text(QAccessible::Name), "End session");
    EXPECT_EQ(buttons[1]->text(QAccessible::Description), "Press and hold");
    for (auto* button : buttons) {
        ASSERT_NE(button->actionInterface(), nullptr);
        // The accessible press acts at once: it taps the icon and ends the session through the
        // hold callback. The ring's hold progress stays at 0.
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_EQ(m_taps, (std::vector<QString>{"icon", "hold"}));
    EXPECT_EQ(strip->ring()->model().progress(), 0) << "no hold was needed";
}

TEST_F(StatusStripViewTest, Screenshots) {
    struct State {
        const char* name;
        std::function<void(StatusStripView&)> arrange;
    };
    const std::vector<State> states = {
        {"idle", [](auto&) {}},
        {"boxes-opened", [this](auto&) { open(); }},
        {"typed-1-and-30",
         [this](auto&) {
             open();
             m_model.setInput(DurationInput{std::nullopt, 1, 30});
             m_model.setFocused(DurationField::minutes);
             m_clock.advance(Seconds(1));
         }},
        {"invalid-box",
         [this](auto&) {
             open();
             m_model.setInput(DurationInput{31, std::nullopt, std::nullopt});
         }},
        {"couldnt-start",
         [this](auto&) {
             open();
             m_model.setInput(DurationInput{std::nullopt, 2, std::nullopt});
             m_model.setStartError(QStringLiteral("Couldn\u2019t start"));
             m_clock.advance(Seconds(1));
         }},
        {"mid-fold",
         [this](auto&) {
             open();
             m_model.setInput(DurationInput{std::nullopt, 1, 30});
             m_model.setPhase(PhaseStarting{});
             m_model.setFocusVisible(false);
             m_model.setPillsCollapsing(true);
             m_model.setVisiblePills(2);
             m_clock.advance(Seconds(0.04));
             m_model.setVisiblePills(1);
             m_clock.advance(Seconds(0.1));
         }},
        {"starting", [this](auto&) { m_model.setPhase(PhaseStarting{}); }},
        {"projected-1-30-00",
         [this](auto&) {
             m_model.setPhase(PhaseStarting{});
             m_model.setPendingCountdown(QString("1:30:00"));
         }},
        {"running-1-29-59",
         [this](auto& strip) {
             m_model.setPhase(PhaseRunning{});
             strip.setManagerState(true, "1:29:59");
         }},
        {"running-2d-3-04-05",
         [this](auto& strip) {
             m_model.setPhase(PhaseRunning{});
             strip.setManagerState(true, "2d 3:04:05");
         }},
        {"ring-half-held",
         [this](auto& strip) {
             m_model.setPhase(PhaseRunning{});
             strip.setManagerState(true, "1:29:59");
             // Starts a press on the ring and advances 0.3 s so the hold arc is partly drawn.
             strip.ring()->model().dragChanged({0, 0});
             m_clock.advance(Seconds(0.3));
         }},
    };
    for (const bool dark : {false, true}) {
        for (const auto& state : states) {
            // The model is shared, so every field a state can change goes back to its idle value
            // before the next strip is built.
            m_model.setPhase(PhaseIdle{});
            m_model.setSlotsPresent(false);
            m_model.setVisiblePills(0);
            m_model.setPillsCollapsing(false);
            m_model.setInput({});
            m_model.setFocused(DurationField::hours);
            m_model.setStartError(std::nullopt);
            m_model.setPendingCountdown(std::nullopt);
            const auto strip = makeStrip(dark);
            state.arrange(*strip);
            const QString name = QString(state.name) + (dark ? "-dark" : "-light");
            const QImage image =
                testkit::saveScreenshot(*strip, "strip", name, testkit::windowBackdrop(dark));
            ASSERT_FALSE(image.isNull()) << name.toStdString();
            if (QString(state.name) == "ring-half-held") {
                // Half a hold draws the arc from the top clockwise: the ring's right side is
                // drawn in full colour, its left side is the faint track (2 pixels per point).
                const QRectF ring = strip->ring()->geometry();
                // Reads one pixel at a point coordinate, doubled for the 2× image, on the ring's
                // centre line.
                const auto at = [&](double x) {
                    return image.pixelColor(QPointF(x * 2, ring.center().y() * 2).toPoint());
                };
                // Points 9 units right and left of the ring centre sit on the drawn arc and on the
                // faint track. Their lightness must differ by more than 40.
                const QColor right = at(ring.center().x() + 9);
                const QColor left = at(ring.center().x() - 9);
                EXPECT_GT(std::abs(right.lightness() - left.lightness()), 40) << name.toStdString();
            }
        }
    }
}

// No menu bar lies under the strip on this desktop: the strip draws the bar's backing for the
// appearance under what it shows, so the desktop never shows through and the countdown reads on a
// black desktop as on a white one.
TEST_F(StatusStripViewTest, TheStripReadsOnABlackAndOnAWhiteDesktopInEitherAppearance) {
    for (const bool dark : {false, true}) {
        const QString appearance = dark ? "dark" : "light";
        m_model.setPhase(PhaseRunning{});
        const auto strip = makeStrip(dark);
        strip->setManagerState(true, "1:29:59");
        ASSERT_TRUE(strip->layout().countdown);
        // The countdown rectangle in points, doubled to image pixels and widened to whole pixels
        // so its edges are included.
        const QRect countdown = QRectF(strip->layout().countdown->rect.topLeft() * 2,
                                       strip->layout().countdown->rect.size() * 2)
                                    .toAlignedRect();
        std::vector<QImage> shots;
        for (const auto& [desktop, colour] :
             {std::pair{"black", QColor(Qt::black)}, std::pair{"white", QColor(Qt::white)}}) {
            const QString name = QString("running-on-%1-desktop-%2").arg(desktop, appearance);
            SCOPED_TRACE(name.toStdString());
            const QImage image = testkit::saveScreenshot(*strip, "strip", name, colour);
            ASSERT_FALSE(image.isNull());
            int lightest = 0;
            int darkest = 255;
            // Scans the countdown area for its lightest and darkest pixels. A gap over 150 means
            // the digits stand out from the backing under them.
            for (int y = countdown.top(); y <= countdown.bottom(); ++y) {
                for (int x = countdown.left(); x <= countdown.right(); ++x) {
                    const int lightness = image.pixelColor(x, y).lightness();
                    lightest = std::max(lightest, lightness);
                    darkest = std::min(darkest, lightness);
                }
            }
            EXPECT_GT(lightest - darkest, 150) << "the digits against what lies under them";
            shots.push_back(image);
        }
        // The shots on the black and white desktops must be identical, which shows the strip's own
        // backing covers the whole desktop behind it.
        EXPECT_TRUE(shots[0] == shots[1]) << "the desktop shows through the strip";
    }
}

} // namespace
} // namespace wyndlark::ui
