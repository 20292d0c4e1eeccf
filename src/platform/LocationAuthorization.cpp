/*
 * Maps LocationAuthorization values to their case names and back through one table, so the two
 * directions agree, and says which values grant access.
 */
#include "platform/LocationAuthorization.h"

#include <array>
#include <utility>

namespace wyndlark::platform {

namespace {

// Each case has one row; a case without a row prints as its number and cannot be parsed back.
constexpr std::array<std::pair<LocationAuthorization, const char*>, 5> kNames{{
    {LocationAuthorization::notDetermined, "notDetermined"},
    {LocationAuthorization::restricted, "restricted"},
    {LocationAuthorization::denied, "denied"},
    {LocationAuthorization::authorizedAlways, "authorizedAlways"},
    {LocationAuthorization::authorizedWhenInUse, "authorizedWhenInUse"},
}};

} // namespace

QString toString(LocationAuthorization status) {
    for (const auto& [value, name] : kNames) {
        if (value == status) {
            return QString::fromLatin1(name);
        }
    }
    // Example: a value of 7 prints as "7", and locationAuthorizationFromString("7") then returns
    // nothing.
    return QString::number(static_cast<int>(status));
}

std::optional<LocationAuthorization> locationAuthorizationFromString(const QString& text) {
    for (const auto& [value, name] : kNames) {
        // The match is exact and case-sensitive, so "Denied" is not accepted.
        if (text == QLatin1String(name)) {
            return value;
        }
    }
    return std::nullopt;
}

bool isAuthorized(LocationAuthorization status) {
    return status == LocationAuthorization::authorizedAlways ||
           status == LocationAuthorization::authorizedWhenInUse;
}

} // namespace wyndlark::platform
