#pragma once

#include "runtime/Clock.h"

#include <QByteArray>
#include <optional>

namespace wyndlark {

// A session start held back until an update has installed and relaunched the application.
struct StartIntent {
    runtime::Seconds duration{0};
    runtime::WallTime requestedAt;

    bool operator==(const StartIntent&) const = default;

    // The stored form: a JSON object of "duration" (seconds) and "requestedAt" (seconds since
    // 2001-01-01 00:00:00 UTC, the reference date of the system's default date encoding).
    [[nodiscard]] QByteArray toJson() const;
    // Absent when either key is missing or not a number; other keys are ignored.
    [[nodiscard]] static std::optional<StartIntent> fromJson(const QByteArray& json);
};

} // namespace wyndlark
