/*
 * For each of fifteen listed panel states, a fresh manual clock, animator, look environment and
 * fake panel source are built. The source gets a fixed config and status values, and optionally
 * staged updates at one update screen, before the state's own setter runs. A PanelView over that
 * source is then shown and sized to its hint, run for 1.5 s of manual time, and saved as a
 * screenshot. The only assertion is that each picture was saved.
 */
#include "app/ui/brand/Animator.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/panel/PanelView.h"
#include "app/ui/panel/StatusLines.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/ui/FakePanelSource.h"
#include "support/ui/Screenshot.h"
#include "support/ui/StagedUpdates.h"

#include <QDateTime>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

using runtime::Seconds;
using Screen = UpdateRules::Screen;

// The fixed day keeps every state's times comparable; only the hour and minute vary, so the
// clock's 14:00 falls inside the 13:30 to 15:30 session below.
runtime::WallTime localTime(int hour, int minute) {
    const QDateTime at(QDate(2027, 1, 15), QTime(hour, minute));
    return runtime::wallTime(static_cast<double>(at.toSecsSinceEpoch()));
}

// Each state of the panel off the island, drawn with the orb's aura, for a person to look at.
TEST(PanelScreenshotsTest, EachStateOfThePanel) {
    // Both are captured by reference in the notice setters, so they must live as long as the
    // table.
    const ThrottledBrowser browser{"com.example.browser", "Browser"};
    const SavedAudioOutput output{"uid-1", QStringLiteral("Studio Display Speakers"), 0.5F, false,
                                  std::nullopt};
    // Shared setters reused by several rows; the countdown text is set directly rather than
    // derived from the session's two hours.
    const auto running = [](testkit::FakePanelSource& source) {
        source.setSession(Session{localTime(13, 30), localTime(15, 30), {}});
        source.setCountdownText(QStringLiteral("1:30:00"));
    };
    const auto starting = [](testkit::FakePanelSource& source) {
        source.setStarting(true);
        source.setCountdownText(QStringLiteral("Starting…"));
    };
    // `name` also names the saved screenshot; `screen`, when present, stages updates at that
    // update screen; `set` shapes the source after the common defaults.
    const struct {
        const char* name;
        bool dark;
        std::optional<Screen> screen;
        std::function<void(testkit::FakePanelSource&)> set;
    } states[] = {
        {"idle-light", false, std::nullopt, [](testkit::FakePanelSource&) {}},
        {"idle-dark", true, std::nullopt, [](testkit::FakePanelSource&) {}},
        {"notice-warning", false, std::nullopt,
         [](testkit::FakePanelSource& source) {
             source.setNotices({"Sleep is not held: this session is not keeping the Mac awake"});
         }},
        {"notice-relaunch-problem", true, std::nullopt,
         [](testkit::FakePanelSource& source) {
             source.setNotices({"Google Chrome did not quit within 10 s, so nothing was "
                                "relaunched. It may still quit later. If it does, open it again "
                                "yourself."});
         }},
        {"notice-relaunch", false, std::nullopt,
         [&](testkit::FakePanelSource& source) {
             // The first string is the message followed directly by the action's label with no
             // space; the next two are those parts apart.
             source.setNoticesWithActions(
                 {{"Browser is throttled in the backgroundRelaunch",
                   "Browser is throttled in the background", "Relaunch",
                   PanelNotice::Action(PanelNotice::RelaunchBrowser{browser})}});
         }},
        {"notice-stop-waiting", true, std::nullopt,
         [&](testkit::FakePanelSource& source) {
             running(source);
             source.setNoticesWithActions(
                 {{"Studio Display Speakers is still mutedStop waiting",
                   "Studio Display Speakers is still muted", "Stop waiting",
                   PanelNotice::Action(PanelNotice::StopWaiting{output})}});
         }},
        {"notice-allow-location", false, std::nullopt,
         [](testkit::FakePanelSource& source) {
             source.setNoticesWithActions(
                 {{"Location permission is missing for the hotspotAllow",
                   "Location permission is missing for the hotspot", "Allow",
                   PanelNotice::Action(PanelNotice::AllowLocation{})}});
         }},
        {"starting", false, std::nullopt, starting},
        {"running", false, std::nullopt, running},
        {"running-dark", true, std::nullopt, running},
        {"running-update-ready", false, Screen::afterSession, running},
        {"running-update-ready-dark", true, Screen::afterSession, running},
        {"updating", false, Screen::updating, [](testkit::FakePanelSource&) {}},
        {"outdated-idle", false, Screen::outdated, [](testkit::FakePanelSource&) {}},
        {"outdated-starting", false, Screen::outdated, starting},
    };
    // Each state builds all of its objects inside the loop, so no animation, look or notice
    // carries over from the state before.
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        // Starting at 14:00 puts the running session half an hour in.
        runtime::ManualClock clock(localTime(14, 0));
        Animator animator(clock);
        LookEnvironment environment(Look{state.dark ? Appearance::dark : Appearance::light},
                                    animator);
        // Declared before `source`, so it is destroyed after it; the source keeps a pointer to its
        // coordinator.
        std::optional<testkit::StagedUpdates> updates;
        testkit::FakePanelSource source;
        Config config;
        config.presets = {1800, 3600, 7200, 14400};
        config.defaultPreset = 3600;
        config.muteOnLidClose = true;
        config.lowPowerOnLidClose = true;
        source.setConfig(config);
        source.statusValues().setBatteryPercent(80);
        // Charging follows the light appearance, so the light and dark shots show the battery both
        // ways; the machine line below is built from the same values.
        source.statusValues().setIsCharging(!state.dark);
        source.statusValues().setWifiSSID(QStringLiteral("Studio 5G"));
        // The status menu's machine line, as the live source hands it on.
        source.setDetails(
            {StatusLines::machine(false, 18.0, QStringLiteral("Studio 5G"), 80, !state.dark),
             QStringLiteral("Agent mode: ends after 30 min idle")});
        // Rows without a screen leave the source with no update coordinator at all.
        if (state.screen) {
            updates.emplace(*state.screen);
            source.setUpdates(&updates->coordinator());
        }
        // Runs last, so a state can replace any default set above.
        state.set(source);

        PanelView view(source, {}, false, clock);
        environment.install(view);
        view.show();
        // A screenshot needs the window on screen; a state that never gets exposed fails here
        // alone, under its trace.
        ASSERT_TRUE(testkit::pumpUntil(
            [&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
        // Resized after showing, so the saved picture takes the size the panel's content asks for.
        view.resize(view.sizeHint());
        // The aura's frames and the ring's sweep, then a rest.
        for (int frame = 0; frame < 90; ++frame) {
            clock.advance(Seconds(1.0 / 60));
        }
        EXPECT_FALSE(
            testkit::saveScreenshot(view, "panel", state.name, testkit::windowBackdrop(state.dark))
                .isNull());
    }
}

} // namespace
} // namespace wyndlark::ui
