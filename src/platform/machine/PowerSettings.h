#pragma once

#include "runtime/Clock.h"

#include <QString>
#include <expected>
#include <functional>
#include <optional>

namespace wyndlark::platform {

// The simulated machine's power-management settings that pmset shows and changes, kept in
// <root>/sim/pmset.json.
struct PowerSettings {
    bool sleepDisabled = false;
    bool lowPowerOnBattery = false;
    bool lowPowerOnAC = false;
    // When set, something else on the machine puts SleepDisabled back to 0 at this time; a fault
    // that tests inject to imitate a process that resets the setting.
    std::optional<runtime::WallTime> sleepDisabledRevertsAt;
    // The key under which the machine reports Low Power Mode: "lowpowermode", or "powermode" as
    // some models do.
    QString lowPowerKey = QStringLiteral("lowpowermode");

    [[nodiscard]] static QString file(const QString& root);
    // The stored settings (the defaults when none are stored: a fresh machine's), with a revert
    // that fell due applied. Fails with a text for people when they cannot be read.
    [[nodiscard]] static std::expected<PowerSettings, QString> read(const QString& root);
    // Reads, changes and stores the settings under the machine's lock, so that concurrent pmset
    // runs do not lose each other's changes. Fails with a text for people when they could not be
    // read or stored; settings that cannot be read are left as they are.
    [[nodiscard]] static std::expected<void, QString>
    update(const QString& root, const std::function<void(PowerSettings&)>& change);
};

} // namespace wyndlark::platform
