#pragma once

#include "app/apps/BrowserStatus.h"
#include "app/state/SavedAudioOutput.h"

#include <functional>

namespace wyndlark::ui {

// What the panel's controls ask of the status item. Each runs on the main thread and returns at
// once: the panel never waits for one.
struct PanelActions {
    // Starts a session of so many seconds.
    std::function<void(double)> start;
    // Extends the running session by so many seconds.
    std::function<void(double)> extend;
    std::function<void()> end;
    // Types a duration on the strip instead.
    std::function<void()> customTime;
    std::function<void()> openSettings;
    std::function<void()> quit;
    std::function<void(ThrottledBrowser)> relaunchBrowser;
    std::function<void(SavedAudioOutput)> stopWaiting;
    std::function<void()> allowLocation;
};

} // namespace wyndlark::ui
