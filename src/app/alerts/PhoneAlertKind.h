#pragma once

#include <QString>
#include <array>
#include <optional>

namespace wyndlark {

// The kinds of phone alerts. The text form of a kind is its case name, in every log line.
enum class PhoneAlertKind {
    networkLostNoHotspot,
    hotspotLost,
    batteryLow,
    sessionEndedBattery,
    sessionEndedThermal,
    sessionEndedError,
    helperLost,
    test,
};

// Every kind, in the order above.
inline constexpr std::array<PhoneAlertKind, 8> kAllPhoneAlertKinds{
    PhoneAlertKind::networkLostNoHotspot, PhoneAlertKind::hotspotLost,
    PhoneAlertKind::batteryLow,           PhoneAlertKind::sessionEndedBattery,
    PhoneAlertKind::sessionEndedThermal,  PhoneAlertKind::sessionEndedError,
    PhoneAlertKind::helperLost,           PhoneAlertKind::test,
};

[[nodiscard]] QString toString(PhoneAlertKind kind);
// Absent for a text that is not a case name.
[[nodiscard]] std::optional<PhoneAlertKind> phoneAlertKindFromString(const QString& text);

} // namespace wyndlark
