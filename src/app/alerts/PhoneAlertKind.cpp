/*
 * Converts alert kinds to their case names and back. Parsing walks kAllPhoneAlertKinds and
 * compares each kind's toString with the text, so a kind parses only if it is in that array and
 * has a name here.
 */
#include "app/alerts/PhoneAlertKind.h"

namespace wyndlark {

QString toString(PhoneAlertKind kind) {
    switch (kind) {
    case PhoneAlertKind::networkLostNoHotspot:
        return QStringLiteral("networkLostNoHotspot");
    case PhoneAlertKind::hotspotLost:
        return QStringLiteral("hotspotLost");
    case PhoneAlertKind::batteryLow:
        return QStringLiteral("batteryLow");
    case PhoneAlertKind::sessionEndedBattery:
        return QStringLiteral("sessionEndedBattery");
    case PhoneAlertKind::sessionEndedThermal:
        return QStringLiteral("sessionEndedThermal");
    case PhoneAlertKind::sessionEndedError:
        return QStringLiteral("sessionEndedError");
    case PhoneAlertKind::helperLost:
        return QStringLiteral("helperLost");
    case PhoneAlertKind::test:
        return QStringLiteral("test");
    }
    // Reached only for a value that is no enumerator; the empty result equals no case name, so it
    // never parses back to a kind.
    return {};
}

std::optional<PhoneAlertKind> phoneAlertKindFromString(const QString& text) {
    for (const PhoneAlertKind kind : kAllPhoneAlertKinds) {
        if (toString(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace wyndlark
