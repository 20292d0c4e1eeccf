#pragma once

#include "app/apps/BrowserStatus.h"
#include "app/state/SavedAudioOutput.h"
#include "runtime/Clock.h"

#include <functional>

namespace wyndlark::ui {

// What the panel's controls ask of their owner. Called on the main thread; the panel never waits
// for them. An action left empty does nothing.
struct PanelActions {
    std::function<void(runtime::Seconds)> start;
    std::function<void(runtime::Seconds)> extend;
    std::function<void()> end;
    // Opens the duration boxes on the strip.
    std::function<void()> customTime;
    std::function<void()> openSettings;
    std::function<void()> quit;
    std::function<void(const ThrottledBrowser&)> relaunchBrowser;
    std::function<void(const SavedAudioOutput&)> stopWaiting;
    std::function<void()> allowLocation;
};

} // namespace wyndlark::ui
