#pragma once

#include "app/session/model/EndReason.h"
#include "app/state/Config.h"
#include "app/state/SavedAudioOutput.h"
#include "runtime/Clock.h"

#include <QString>
#include <vector>

namespace wyndlark {

// The texts of the notification that tells the user a session ended, and the two sentences other
// end notifications append about audio outputs.
class EndTexts {
public:
    EndTexts() = delete;

    // The title: "Session not started" for a failed start, "Sleep restored" for the backstop's
    // restore, else "Session ended" when a session was running and "Session restored" when none
    // was.
    [[nodiscard]] static QString endTitle(EndReason reason, bool hadSession);
    // Why the session ended and that sleep is back to normal. Only the backstop's text changes
    // with `outputsWaiting`: for every other reason the still-muted sentence that follows says it.
    [[nodiscard]] static QString endBody(EndReason reason, bool outputsWaiting,
                                         const Config& config);
    // Names the outputs still muted because their device was not connected; never empty.
    [[nodiscard]] static QString stillMutedSentence(const std::vector<SavedAudioOutput>& waiting);
    // That the recovery agent cannot restore volume and when Wyndlark tries again.
    [[nodiscard]] static QString audioRetrySentence(runtime::Seconds delay);
};

} // namespace wyndlark
