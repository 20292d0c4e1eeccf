#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/island/IslandModel.h"
#include "app/ui/islandview/IslandInk.h"
#include "app/ui/islandview/IslandView.h"
#include "app/ui/panel/PanelView.h"
#include "runtime/ManualClock.h"
#include "support/ui/FakePanelSource.h"
#include "support/ui/Screenshot.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPathStroker>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

using Mode = IslandModel::Mode;
using runtime::Seconds;

// One island in one appearance, hosting the application's panel, on a manual clock.
class IslandStage {
public:
    explicit IslandStage(Appearance appearance)
        : m_environment(Look{appearance, false, false}, m_animator) {
        m_clock.setWallTime(runtime::wallTime(1'800'000'000));
        Config config;
        config.presets = {1800, 3600, 7200, 14400};
        config.defaultPreset = 3600;
        config.muteOnLidClose = true;
        source.setConfig(config);
        const auto now = m_clock.now();
        source.setSession(Session{now - Seconds(600), now + Seconds(3902), {}});
        source.setCountdownText(QStringLiteral("1h5"));
        source.statusValues().setBatteryPercent(81);
        source.statusValues().setWifiSSID(QStringLiteral("Harbour"));
        source.setNotices({"Lid closed: Wyndlark keeps the Mac awake"});
        model.setNotch(QSizeF(200, 32));
        m_environment.install(m_window);
        m_window.resize(460, 700);
        view = new IslandView(model, source, m_clock, &m_window);
        view->resize(m_window.size());
        view->setPanel(new PanelView(source, {}, true, m_clock));
    }

    // The island settled in `mode`, written for a person to look at.
    QImage shot(Mode mode, bool compact, const QString& state) {
        model.setCompact(compact);
        model.setMode(mode);
        m_clock.advance(Seconds(2));
        const bool dark = m_environment.look().appearance == Appearance::dark;
        return testkit::saveScreenshot(m_window, "island",
                                       state + (dark ? QStringLiteral("-dark") : "-light"),
                                       testkit::windowBackdrop(dark));
    }

    runtime::ManualClock m_clock;
    Animator m_animator{m_clock};
    LookEnvironment m_environment;
    QWidget m_window;
    IslandModel model;
    testkit::FakePanelSource source;
    IslandView* view = nullptr;
};

// The pixels well inside the island's outline (2 pixels per point) that differ between two shots.
int differencesInside(const QImage& a, const QImage& b, const QPainterPath& outline) {
    // 2 points in from the edge, where the backdrop behind the antialiased rim plays no part.
    QPainterPathStroker rim;
    rim.setWidth(4);
    QImage inside(a.size(), QImage::Format_Grayscale8);
    inside.fill(0);
    {
        QPainter painter(&inside);
        painter.scale(2, 2);
        painter.fillPath(outline.subtracted(rim.createStroke(outline)), Qt::white);
    }
    int differences = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (qGray(inside.pixel(x, y)) == 255 && a.pixel(x, y) != b.pixel(x, y)) {
                ++differences;
            }
        }
    }
    return differences;
}

// The island is black in either appearance: whatever it holds is drawn dark and in its ink, so
// the hosted panel, the peek and the compact activity come out the same in the light appearance
// as in the dark one, and every view inside reads the dark appearance.
TEST(IslandAppearanceTest, TheIslandDrawsWhatItHoldsDarkInEitherAppearance) {
    const struct {
        const char* state;
        Mode mode;
        bool compact;
    } states[] = {
        {"hosted-panel", Mode::panel, false},
        {"peek-in-appearance", Mode::peek, false},
        {"compact-in-appearance", Mode::closed, true},
    };
    IslandStage light(Appearance::light);
    IslandStage dark(Appearance::dark);
    for (const auto& state : states) {
        SCOPED_TRACE(state.state);
        const QImage lightShot = light.shot(state.mode, state.compact, state.state);
        const QImage darkShot = dark.shot(state.mode, state.compact, state.state);
        ASSERT_FALSE(lightShot.isNull());
        ASSERT_FALSE(darkShot.isNull());
        ASSERT_EQ(light.view->outline(), dark.view->outline());
        EXPECT_EQ(differencesInside(lightShot, darkShot, light.view->outline()), 0);
        QStringList readingLight;
        for (const QWidget* inside : light.view->findChildren<QWidget*>()) {
            if (LookEnvironment::lookOf(*inside).appearance != Appearance::dark) {
                readingLight << inside->metaObject()->className();
            }
        }
        EXPECT_TRUE(readingLight.isEmpty()) << readingLight.join(", ").toStdString();
    }
    // A text that chooses no colour of its own is drawn in the island's ink.
    auto* plain = new QLabel(QStringLiteral("Plain"), light.view);
    EXPECT_EQ(plain->palette().color(QPalette::WindowText), islandInk());
}

} // namespace
} // namespace wyndlark::ui
