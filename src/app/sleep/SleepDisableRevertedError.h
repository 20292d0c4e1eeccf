#pragma once

#include "runtime/Clock.h"

#include <QString>

namespace wyndlark {

// Sleep was disabled, but SleepDisabled read 0 again once the settle delay had passed: something
// else on the machine resets it, so a closed lid would still put the machine to sleep.
struct SleepDisableRevertedError {
    // The settle delay.
    runtime::Seconds settle{0};

    [[nodiscard]] QString description() const;

    friend bool operator==(const SleepDisableRevertedError&,
                           const SleepDisableRevertedError&) = default;
};

} // namespace wyndlark
