/*
 * Checks the text StatusItemFrames::lines writes under a label. There is always one line with the
 * window, button and host rectangles, the fitting size and the length, and a second line once a
 * Shown record is set. Rectangles print as {{x, y}, {w, h}}, sizes as {w, h}, and the length with
 * one decimal.
 */
#include "app/ui/statusitem/StatusItemFrames.h"

#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::ui {
namespace {

TEST(StatusItemFramesTest, TheFramesLineAndOnceOnAScreenHowTheItemShows) {
    StatusItemFrames frames;
    frames.window = QRectF(1400, 958, 40, 24);
    frames.button = QRectF(0, 0, 40, 24);
    frames.host = QRectF(0, 0, 39.5, 24);
    frames.fitting = QSizeF(39.5, 24);
    frames.length = 40;

    struct Case {
        const char* name;
        bool onWindow;
        bool onScreen;
        std::vector<QString> lines;
    };
    const QString framesLine = "status item installed: window {{1400, 958}, {40, 24}} button "
                               "{{0, 0}, {40, 24}} host {{0, 0}, {39.5, 24}} fitting {39.5, 24} "
                               "length 40.0";
    const std::vector<Case> cases = {
        {"on a screen",
         true,
         true,
         {framesLine,
          "status item installed: visible true alpha 1.0 occlusion 2 screen Virtual-1 "
          "{{0, 0}, {1512, 982}} safe {32.0,0.0,0.0,0.0} button hidden false alpha 1.0 host "
          "hidden false alpha 0.5"}},
        {"no screen yet", true, false, {framesLine}},
        {"no window",
         false,
         true,
         {"status item installed: window ? button {{0, 0}, {40, 24}} host {{0, 0}, {39.5, 24}} "
          "fitting {39.5, 24} length 40.0"}},
    };
    for (const auto& c : cases) {
        StatusItemFrames logged = frames;
        if (!c.onWindow) {
            // A missing window prints as "?" with the rest of the line unchanged.
            logged.window.reset();
        }
        if (c.onScreen) {
            // QMarginsF(0, 32, 0, 0) puts 32 on top, which appears first under safe; button hidden
            // and alpha, not set here, print false and 1.0.
            logged.shown = StatusItemFrames::Shown{.visible = true,
                                                   .alpha = 1,
                                                   .occlusion = 2,
                                                   .screenName = "Virtual-1",
                                                   .screenFrame = QRectF(0, 0, 1512, 982),
                                                   .safeArea = QMarginsF(0, 32, 0, 0),
                                                   .hostAlpha = 0.5};
        }
        EXPECT_EQ(logged.lines("installed"), c.lines) << c.name;
    }
}

} // namespace
} // namespace wyndlark::ui
