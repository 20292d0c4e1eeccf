#pragma once

#include "app/session/SessionCollaborators.h"
#include "support/FakeAppNap.h"
#include "support/FakeAudio.h"
#include "support/FakeBackstop.h"
#include "support/FakeDisplay.h"
#include "support/FakeKeyboard.h"
#include "support/FakeProcessControl.h"
#include "support/FakeSleepGuard.h"
#include "support/RecordingNotifier.h"

namespace wyndlark::testkit {

// A fake for everything a session drives on the machine, handed to the session's units as their
// collaborators.
struct SessionFakes {
    FakeSleepGuard sleepGuard;
    FakeProcessControl processControl;
    FakeBackstop backstop;
    FakeAudio audio;
    FakeDisplay display;
    FakeKeyboard keyboard;
    FakeAppNap appNap;
    RecordingNotifier notifier;

    SessionCollaborators collaborators() {
        return {sleepGuard, processControl, backstop, audio, display, keyboard, appNap, notifier};
    }
};

} // namespace wyndlark::testkit
