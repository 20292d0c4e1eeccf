#include "platform/Displays.h"

#include "platform/DisplayState.h"

namespace wyndlark::platform {

namespace {

// The I/O Kit's general error: the machine's state could not be changed.
constexpr std::int32_t kIOReturnError = static_cast<std::int32_t>(0xE00002BC);

} // namespace

std::uint32_t Displays::mainDisplayID() {
    return DisplayState::read().mainDisplay;
}

std::int32_t Displays::onlineDisplayList(std::uint32_t maxDisplays,
                                         std::vector<std::uint32_t>& displays) {
    const DisplayState state = DisplayState::read();
    if (state.faults.listingError != 0) {
        return state.faults.listingError;
    }
    displays.clear();
    for (const auto& display : state.displays) {
        if (displays.size() >= maxDisplays) {
            break;
        }
        displays.push_back(display.id);
    }
    return kSuccess;
}

bool Displays::isBuiltin(std::uint32_t display) {
    const DisplayState state = DisplayState::read();
    const DisplayRecord* record = state.display(display);
    return record && record->builtIn;
}

bool Displays::isAsleep(std::uint32_t display) {
    const DisplayState state = DisplayState::read();
    const DisplayRecord* record = state.display(display);
    return record && record->asleep;
}

bool DisplayWrangler::exists() {
    return !DisplayState::read().faults.wranglerMissing;
}

std::int32_t DisplayWrangler::requestIdle() {
    std::int32_t result = 0;
    const bool stored = DisplayState::update({}, [&](DisplayState& state) {
        if ((result = state.faults.requestIdleResult) != 0) {
            return;
        }
        for (auto& display : state.displays) {
            display.asleep = true;
        }
    });
    return stored ? result : kIOReturnError;
}

std::int32_t DisplayWrangler::declareUserActivity(const char*) {
    std::int32_t result = 0;
    const bool stored = DisplayState::update({}, [&](DisplayState& state) {
        if ((result = state.faults.userActivityResult) != 0) {
            return;
        }
        for (auto& display : state.displays) {
            display.asleep = false;
        }
    });
    return stored ? result : kIOReturnError;
}

} // namespace wyndlark::platform
