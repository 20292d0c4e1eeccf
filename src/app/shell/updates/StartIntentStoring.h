#pragma once

#include "app/shell/updates/StartIntent.h"

#include <optional>

namespace wyndlark {

// Where a start held for an update waits across the relaunch.
class StartIntentStoring {
public:
    virtual ~StartIntentStoring() = default;

    // Replaces any intent held before; a failure is not reported (the start is then lost).
    virtual void save(const StartIntent& intent) = 0;
    // The held intent, left in place; absent when none is held or it cannot be read.
    [[nodiscard]] virtual std::optional<StartIntent> peek() const = 0;
    // The held intent, removed in every case: an intent is read at most once, and one that
    // cannot be read is dropped.
    [[nodiscard]] virtual std::optional<StartIntent> take() = 0;
};

} // namespace wyndlark
