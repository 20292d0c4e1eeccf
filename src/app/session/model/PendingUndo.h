#pragma once

namespace wyndlark {

// What a privileged command left running was undoing, confirmed once it exits with status 0.
enum class PendingUndo {
    sleepRestored, // pmset -a disablesleep 0
    lowPowerOff,   // pmset -b lowpowermode 0
};

} // namespace wyndlark
