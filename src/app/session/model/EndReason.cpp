/*
 * Converts EndReason to its raw text and back through one table of case names, so both directions
 * share the same spelling. Each lookup is a linear scan over the ten rows.
 */
#include "app/session/model/EndReason.h"

#include <array>
#include <utility>

namespace wyndlark {

namespace {

// The array size is fixed at 10. Adding a row means raising the count, or the initializer no
// longer compiles. A case left out of the table gets an empty raw value and cannot be parsed.
constexpr std::array<std::pair<EndReason, const char*>, 10> kNames{{
    {EndReason::timer, "timer"},
    {EndReason::user, "user"},
    {EndReason::quit, "quit"},
    {EndReason::batteryFloor, "batteryFloor"},
    {EndReason::batteryUnreadable, "batteryUnreadable"},
    {EndReason::thermalCritical, "thermalCritical"},
    {EndReason::agentsIdle, "agentsIdle"},
    {EndReason::backstop, "backstop"},
    {EndReason::recoveryUnavailable, "recoveryUnavailable"},
    {EndReason::startFailed, "startFailed"},
}};

} // namespace

QString rawValue(EndReason reason) {
    for (const auto& [value, name] : kNames) {
        if (value == reason) {
            return QString::fromLatin1(name);
        }
    }
    // Reached only for a reason that has no row in the table. The result is then an empty string.
    return {};
}

std::optional<EndReason> endReasonFromRawValue(const QString& text) {
    for (const auto& [value, name] : kNames) {
        // The comparison is exact and case-sensitive against the Latin-1 name.
        if (text == QLatin1String(name)) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace wyndlark
