#pragma once

#include "app/apps/AppNapPreferencing.h"
#include "app/backstop/BackstopScheduling.h"
#include "app/devices/AudioControlling.h"
#include "app/devices/DisplayDimming.h"
#include "app/devices/KeyboardBacklighting.h"
#include "app/process/ProcessSignaling.h"
#include "app/session/Notifying.h"
#include "app/sleep/SleepGuarding.h"

namespace wyndlark {

// The services the session manager changes the system through. Borrowed: the composition root
// owns them and keeps them for as long as the manager lives.
struct SessionCollaborators {
    SleepGuarding& sleepGuard;
    ProcessSignaling& processControl;
    BackstopScheduling& backstop;
    AudioControlling& audio;
    DisplayDimming& display;
    KeyboardBacklighting& keyboard;
    AppNapPreferencing& appNap;
    Notifying& notifier;
};

} // namespace wyndlark
