#pragma once

#include "runtime/Clock.h"

#include <QString>
#include <expected>

namespace wyndlark::platform {

// The simulated machine's input: when the user last touched it.
class InputDevices {
public:
    InputDevices() = delete;

    // The user has been away for `idle` at `now`.
    [[nodiscard]] static std::expected<void, QString>
    setIdle(const QString& root, runtime::Seconds idle, runtime::WallTime now);
    // The user is at the machine.
    [[nodiscard]] static std::expected<void, QString> setActive(const QString& root);

    // "input idle since <ISO 8601>" or "input active"; fails when the state cannot be read.
    [[nodiscard]] static std::expected<QString, QString> describe(const QString& root);
};

} // namespace wyndlark::platform
