#pragma once

#include "runtime/Clock.h"

#include <QJsonObject>
#include <QString>
#include <vector>

namespace wyndlark::platform {

// The trackpad's haptic feedback: each pattern performed is appended with its time to
// <root>/sim/haptics.jsonl, where a person or a test reads what the user would have felt. A line
// that cannot be written is dropped, as a missed tap would be. Any thread.
class HapticFeedback {
public:
    // The pattern for a change of level, such as an island opening.
    static constexpr const char* kLevelChange = "levelChange";

    // `root` is the platform root (platform::root() by default).
    static void perform(const QString& pattern, runtime::WallTime at, const QString& root = {});
    // Every pattern performed so far, in order: {"pattern": ..., "time": seconds since 1970}.
    [[nodiscard]] static std::vector<QJsonObject> performed(const QString& root = {});
};

} // namespace wyndlark::platform
