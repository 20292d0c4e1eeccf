/*
 * Tests of the brand controls: switch, segmented picker, field, panel cell and carbon block. The
 * fixture's Animator runs on a manual clock and records every change it is asked to animate, so a
 * test can check which animation an interaction chose and then advance time by hand. The Gallery
 * widget lays out every control in every state, and the Screenshots test renders it in light and
 * dark through saveScreenshot with an instant animator. The remaining tests sample pixel colours
 * of a cell's border and check that children of a carbon block resolve a dark look.
 */
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/components/BrandButton.h"
#include "app/ui/components/BrandField.h"
#include "app/ui/components/BrandSegmented.h"
#include "app/ui/components/CarbonBlock.h"
#include "app/ui/components/FlowLayout.h"
#include "app/ui/components/LimeSwitch.h"
#include "app/ui/components/LimeSwitchRow.h"
#include "app/ui/components/PanelCell.h"
#include "platform/LookSettings.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/ui/Screenshot.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

class ControlsTest : public ::testing::Test {
protected:
    ControlsTest() {
        // Installing the environment on m_window lets controls parented to it resolve their look
        // and animator from it.
        m_environment.install(m_window);
        m_animator.setRecorderForTesting(
            [this](const Animator::Change& change) { m_changes.push_back(change); });
    }

    // Declaration order matters here: the animator needs the clock, and the environment needs the
    // animator. m_window is destroyed first, taking its child controls down before the objects
    // they use.
    std::vector<Animator::Change> m_changes;
    runtime::ManualClock m_clock;
    Animator m_animator{m_clock};
    LookEnvironment m_environment{Look{}, m_animator};
    QWidget m_window;
};

TEST_F(ControlsTest, TheSwitchSpringsAcrossUnlessMotionIsReducedAndTakesClicksAllOver) {
    // The switch is parented to m_window, which owns and deletes it.
    auto* toggle = new LimeSwitch("Keep awake", false, &m_window);
    // Views on screen animate; views not shown yet take their state at once.
    m_window.show();
    EXPECT_EQ(toggle->size(), QSize(40, 28)) << "the 34 pt track and room for its focus ring";
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Keep awake");

    // Below the 20 pt track, inside the 28 pt hit area.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(17, 26));
    EXPECT_TRUE(toggle->isChecked());
    ASSERT_EQ(m_changes.size(), 1u);
    EXPECT_EQ(m_changes[0].animation, Animation::spring(0.18, 0.85));
    EXPECT_TRUE(accessible->state().checked);
    // Three frames into the spring one step is still scheduled; a further second lets it settle.
    m_clock.advance(Animator::kFrame * 3);
    EXPECT_EQ(m_clock.pendingCount(), 1u) << "still springing across";
    m_clock.advance(runtime::Seconds(1));
    EXPECT_EQ(m_clock.pendingCount(), 0u);

    toggle->setReduceMotion(true);
    // With reduced motion the change is recorded without an animation, and nothing is scheduled on
    // the clock.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_FALSE(toggle->isChecked());
    ASSERT_EQ(m_changes.size(), 2u);
    EXPECT_FALSE(m_changes[1].animation.has_value());
    EXPECT_EQ(m_clock.pendingCount(), 0u) << "it jumps";
}

TEST_F(ControlsTest, SegmentsSelectTheirValueAndAForeignSelectionShowsNoCapsule) {
    // Values are in seconds and the label divides by 60, so 7200 reads "120 min".
    const std::vector<QVariant> values = {1800.0, 3600.0, 7200.0};
    auto* picker = new BrandSegmented(
        values, 42.0, [](const QVariant& v) { return QString("%1 min").arg(v.toDouble() / 60); },
        false, &m_window);
    m_window.show();
    std::vector<QVariant> picked;
    QObject::connect(picker, &BrandSegmented::selected,
                     [&](const QVariant& value) { picked.push_back(value); });
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_FALSE(picker->segment(i).isChecked()) << "42 is none of the values";
        EXPECT_GE(picker->segment(i).width(), 56);
        EXPECT_GE(picker->segment(i).height(), 28);
    }
    EXPECT_EQ(picker->segment(2).text(), "120 min") << "verbatim";

    QTest::mouseClick(&picker->segment(1), Qt::LeftButton);
    EXPECT_EQ(picker->selection(), 3600.0);
    EXPECT_TRUE(picker->segment(1).isChecked());
    ASSERT_FALSE(m_changes.empty());
    // Going from no selection to a selection makes the capsule appear without gliding.
    EXPECT_FALSE(m_changes.back().animation.has_value()) << "an appearing capsule does not glide";

    m_changes.clear();
    QTest::mouseClick(&picker->segment(2), Qt::LeftButton);
    ASSERT_FALSE(m_changes.empty());
    EXPECT_EQ(m_changes.back().animation, Motion::snappy());

    m_changes.clear();
    // Clicking the selected segment again animates nothing but still emits selected, which is why
    // 7200 appears twice in picked.
    QTest::mouseClick(&picker->segment(2), Qt::LeftButton);
    EXPECT_TRUE(m_changes.empty()) << "the same value again changes nothing visible";
    EXPECT_EQ(picked, (std::vector<QVariant>{3600.0, 7200.0, 7200.0}));

    picker->setReduceMotion(true);
    QTest::mouseClick(&picker->segment(0), Qt::LeftButton);
    EXPECT_FALSE(m_changes.back().animation.has_value());
}

TEST_F(ControlsTest, AFieldsFocusAnimationFollowsTheMachinesReduceMotionSetting) {
    m_window.setLayout(new QVBoxLayout);
    auto* field = new BrandField;
    auto* other = new BrandField;
    m_window.layout()->addWidget(field);
    m_window.layout()->addWidget(other);
    m_window.show();
    QApplication::setActiveWindow(&m_window);
    // The environment says nothing of Reduce Motion here; only the machine's setting counts.
    for (const bool reduce : {false, true}) {
        ASSERT_TRUE(platform::LookSettings::update(
            {}, [reduce](platform::LookSettings& s) { s.reduceMotion = reduce; }));
        // Focus first moves to the other field, so that focusing field is a fresh focus-in that
        // records a change on every pass.
        other->setFocus();
        ASSERT_TRUE(testkit::pumpUntil([&] { return other->hasFocus(); }));
        m_changes.clear();
        field->setFocus();
        ASSERT_TRUE(testkit::pumpUntil([&] { return field->hasFocus(); }));
        ASSERT_FALSE(m_changes.empty());
        EXPECT_EQ(m_changes.back().target, 1);
        EXPECT_EQ(m_changes.back().animation, reduce ? Motion::reduced() : Motion::base());
    }
    // The machine setting is put back so that it does not leak into later tests.
    ASSERT_TRUE(platform::LookSettings::update(
        {}, [](platform::LookSettings& s) { s.reduceMotion = false; }));
    // The field's height must leave room for its halo above and below a 28 point body.
    EXPECT_GE(field->height(), 28 + 2 * BrandField::kHaloMargin);
}

// A line of text in the theme's text colour, as the view environment resolves it.
class ThemedText final : public QWidget {
public:
    // The colour is resolved at paint time from the look LookEnvironment reports for this widget,
    // so the same class follows whichever environment it sits under.
    ThemedText(QString text, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_text(std::move(text)) {
        setMinimumHeight(22);
    }
    [[nodiscard]] QSize sizeHint() const override {
        // The width is the text's advance plus 4; the height is fixed at 22.
        return QSize(fontMetrics().horizontalAdvance(m_text) + 4, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Theme::text.resolve(LookEnvironment::lookOf(*this).appearance));
        painter.drawText(rect(), Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};

// Every control in every state, in one window of the given look.
class Gallery final : public QWidget {
public:
    // Controls are created without parents and adopted by the layouts added to this widget.
    explicit Gallery(LookEnvironment& environment) {
        environment.install(*this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(10);

        auto* switches = new QHBoxLayout;
        auto* off = new LimeSwitch("off", true);
        auto* on = new LimeSwitch("on", true);
        on->setChecked(true);
        auto* disabled = new LimeSwitch("disabled", true);
        disabled->setChecked(true);
        disabled->setEnabled(false);
        switches->addWidget(off);
        switches->addWidget(on);
        switches->addWidget(disabled);
        switches->addStretch();
        column->addLayout(switches);
        auto* row = new LimeSwitchRow("Switch row", true);
        row->toggle().setChecked(true);
        column->addWidget(row);

        const std::vector<QVariant> values = {"15", "30", "60", "120"};
        const auto label = [](const QVariant& v) { return v.toString() + " min"; };
        column->addWidget(new BrandSegmented(values, "60", label, true));
        column->addWidget(new BrandSegmented(values, "none", label, true));

        m_focused = new BrandField;
        m_focused->setText("focused field");
        column->addWidget(m_focused);
        auto* plain = new BrandField;
        plain->setPlaceholderText("placeholder");
        column->addWidget(plain);

        auto* buttons = new QHBoxLayout;
        buttons->addWidget(new BrandButton("Start"));
        auto* pressed = new BrandButton("Pressed");
        pressed->setDown(true);
        buttons->addWidget(pressed);
        auto* off2 = new BrandButton("Disabled");
        off2->setEnabled(false);
        buttons->addWidget(off2);
        buttons->addStretch();
        column->addLayout(buttons);

        auto* cell = new PanelCell(18);
        (new QVBoxLayout(cell))->addWidget(new ThemedText("A panel cell"));
        column->addWidget(cell);
        auto* contrast = new PanelCell(14);
        // A second environment with the same appearance and animator and both other look flags
        // set. It is installed on the contrast cell only, and the gallery owns it.
        m_contrastEnvironment = std::make_unique<LookEnvironment>(
            Look{environment.look().appearance, true, true}, environment.animator());
        m_contrastEnvironment->install(*contrast);
        (new QVBoxLayout(contrast))->addWidget(new ThemedText("Increased contrast"));
        column->addWidget(contrast);
        auto* carbon = new CarbonBlock(14);
        (new QVBoxLayout(carbon))->addWidget(new ThemedText("On a carbon block: dark colours"));
        column->addWidget(carbon);

        auto* flowHost = new QWidget;
        auto* flow = new FlowLayout(8, flowHost);
        for (const char* minutes : {"15 min", "30 min", "45 min", "1 h", "90 min", "2 h", "3 h"}) {
            flow->addWidget(new BrandButton(minutes));
        }
        column->addWidget(flowHost);
        // The width is fixed so that the flow layout's wrapping, and with it the height, is the
        // same in every run.
        setFixedWidth(420);
    }

    BrandField* m_focused;
    std::unique_ptr<LookEnvironment> m_contrastEnvironment;
};

TEST_F(ControlsTest, Screenshots) {
    for (const bool dark : {false, true}) {
        runtime::ManualClock clock;
        // The instant pace puts every control in its final state before rendering.
        Animator instant(clock, Animator::Pace::instant);
        LookEnvironment environment(Look{dark ? Appearance::dark : Appearance::light}, instant);
        Gallery gallery(environment);
        gallery.show();
        QApplication::setActiveWindow(&gallery);
        gallery.m_focused->setFocus();
        // Focus arrives through the event loop, so the test pumps until the field has it and is
        // drawn focused.
        ASSERT_TRUE(testkit::pumpUntil([&] { return gallery.m_focused->hasFocus(); }));
        // The height comes from the layout at 420 points because the flow layout's height depends
        // on its width.
        gallery.resize(420, gallery.layout()->totalHeightForWidth(420));
        const QImage image =
            testkit::saveScreenshot(gallery, "controls", dark ? "gallery-dark" : "gallery-light",
                                    testkit::windowBackdrop(dark));
        ASSERT_FALSE(image.isNull());
    }
}

TEST_F(ControlsTest, AnIncreasedContrastCellHasAOnePointBorderInHalfOpaqueText) {
    // Renders an 80 x 60 point cell at ratio 2 over the light backdrop and samples pixel x in row
    // 60, the vertical middle. Pixels 0 and 1 are the two outermost pixels of the left edge.
    const auto borderAt = [this](bool contrast, int x) {
        m_environment.setLook(Look{Appearance::light, false, contrast});
        PanelCell cell(18);
        m_environment.install(cell);
        cell.resize(80, 60);
        QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(testkit::windowBackdrop(false));
        cell.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(x, 60);
    };
    // At pixel ratio 2 the standard hairline covers the outermost pixel, the 1 pt border two.
    // Half-opaque text over the cell's fill over the window.
    const QColor backdrop = testkit::windowBackdrop(false);
    const QColor fill = Theme::cellFill.resolve(Appearance::light);
    // The red channel of the cell fill composited over the window backdrop by the fill's alpha.
    // The expected border is half text and half this value, within 3.
    const double underneath = fill.red() * fill.alphaF() + backdrop.red() * (1 - fill.alphaF());
    const QColor text = Theme::text.resolve(Appearance::light);
    const int expected = static_cast<int>(std::lround(text.red() * 0.5 + underneath * 0.5));
    EXPECT_NEAR(borderAt(true, 0).red(), expected, 3);
    EXPECT_NEAR(borderAt(true, 1).red(), expected, 3);
    EXPECT_GT(borderAt(false, 1).red(), 200) << "inside the hairline: the faint fill";
    EXPECT_GT(borderAt(false, 0).red(), 200) << "the hairline is faint";
}

TEST_F(ControlsTest, ContentOnACarbonBlockTakesDarkColoursInALightWindow) {
    auto* block = new CarbonBlock(14, &m_window);
    auto* inside = new QWidget(block);
    // The block is parented to the light window, yet a widget inside it resolves the dark
    // appearance.
    EXPECT_EQ(LookEnvironment::lookOf(m_window).appearance, Appearance::light);
    EXPECT_EQ(LookEnvironment::lookOf(*inside).appearance, Appearance::dark);
}

} // namespace
} // namespace wyndlark::ui
