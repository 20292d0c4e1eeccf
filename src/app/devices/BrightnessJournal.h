#pragma once

#include "app/state/RuntimeState.h"

#include <functional>
#include <optional>

namespace wyndlark {

// The recovery journal as the brightness sampler follows it: implemented over the session
// manager, which it holds weakly. Once the manager is gone, both states are absent and a callback
// installed through it is never called.
class BrightnessJournal {
public:
    using DidSettleBrightness =
        std::function<void(std::optional<float> display, std::optional<float> keyboard)>;

    virtual ~BrightnessJournal() = default;

    // The published journal.
    [[nodiscard]] virtual std::optional<RuntimeState> publishedState() const = 0;
    // The published journal with the edits still owed to it applied.
    [[nodiscard]] virtual std::optional<RuntimeState> effectiveState() const = 0;
    // Installs the manager's callback for a settled restore of brightness, replacing any earlier.
    virtual void setDidSettleBrightness(DidSettleBrightness callback) = 0;
};

} // namespace wyndlark
