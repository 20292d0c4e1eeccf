#pragma once

#include "app/state/DecodingError.h"

#include <QString>
#include <expected>

namespace wyndlark {

class JsonReader;
class JsonWriter;

// Which lid-close settings an update switched, kept in the settings until the user dismisses
// the notice. Both keys are required and always written.
struct LidCloseDefaultsChange {
    static constexpr const char* jsonTypeName = "LidCloseDefaultsChange";

    bool turnedOffFreezeAll = false;
    bool turnedOnMute = false;

    bool operator==(const LidCloseDefaultsChange&) const = default;

    // For the log: the switched settings joined with " and "; empty with neither.
    [[nodiscard]] QString changes() const;
    // The body of the notification that tells of the switch; empty with neither.
    [[nodiscard]] QString notificationBody() const;
    // The line the settings window shows above the lid-close toggles; empty with neither.
    [[nodiscard]] QString settingsLine() const;

    [[nodiscard]] static std::expected<LidCloseDefaultsChange, DecodingError>
    decode(JsonReader& reader);
    void encode(JsonWriter& writer) const;
};

} // namespace wyndlark
