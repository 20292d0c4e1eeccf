/*
 * Answers the display queries and the wrangler's power requests from the shared DisplayState. Each
 * query takes a fresh snapshot with DisplayState::read() and finds a display by id through
 * display(), which yields null for an unknown id. Each request goes through DisplayState::update
 * with a lambda that edits the state. A fault recorded in the state makes a listing or a request
 * return that fault's code instead.
 */
#include "platform/Displays.h"

#include "platform/DisplayState.h"

namespace wyndlark::platform {

namespace {

// The I/O Kit's general error: the machine's state could not be changed.
constexpr std::int32_t kIOReturnError = static_cast<std::int32_t>(0xE00002BC);
// The graphics framework's general failure: the displays' state could not be read.
constexpr std::int32_t kCGErrorFailure = 1000;
// The graphics framework's "no display".
constexpr std::uint32_t kNullDisplay = 0;

} // namespace

std::uint32_t Displays::mainDisplayID() {
    const auto state = DisplayState::read();
    return state ? state->mainDisplay : kNullDisplay;
}

std::int32_t Displays::onlineDisplayList(std::uint32_t maxDisplays,
                                         std::vector<std::uint32_t>& displays) {
    const auto read = DisplayState::read();
    if (!read) {
        return kCGErrorFailure;
    }
    const DisplayState& state = *read;
    // A preset listing fault is returned before `displays` is cleared, so on this path, as when
    // the state is unreadable, the caller's vector keeps its old contents.
    if (state.faults.listingError != 0) {
        return state.faults.listingError;
    }
    displays.clear();
    for (const auto& display : state.displays) {
        // The cap is checked before each push: with three displays and maxDisplays 2, the first
        // two in stored order are listed; with maxDisplays 0, the list is empty and the call still
        // succeeds.
        if (displays.size() >= maxDisplays) {
            break;
        }
        displays.push_back(display.id);
    }
    return kSuccess;
}

bool Displays::isBuiltin(std::uint32_t display) {
    const auto state = DisplayState::read();
    const DisplayRecord* record = state ? state->display(display) : nullptr;
    // An unknown id and an unreadable state both give false.
    return record && record->builtIn;
}

bool Displays::isAsleep(std::uint32_t display) {
    const auto state = DisplayState::read();
    const DisplayRecord* record = state ? state->display(display) : nullptr;
    return record && record->asleep;
}

bool DisplayWrangler::exists() {
    const auto state = DisplayState::read();
    return state && !state->faults.wranglerMissing;
}

std::int32_t DisplayWrangler::requestIdle() {
    std::int32_t result = 0;
    // The lambda records the preset fault in `result`, and a nonzero fault leaves every display as
    // it was; when the update cannot be stored, kIOReturnError is returned whatever `result`
    // holds.
    const auto stored = DisplayState::update({}, [&](DisplayState& state) {
        if ((result = state.faults.requestIdleResult) != 0) {
            return;
        }
        for (auto& display : state.displays) {
            display.asleep = true;
        }
    });
    return stored ? result : kIOReturnError;
}

// The assertion name is not used; only the wake of every display and the preset fault matter.
std::int32_t DisplayWrangler::declareUserActivity(const char*) {
    std::int32_t result = 0;
    const auto stored = DisplayState::update({}, [&](DisplayState& state) {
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
