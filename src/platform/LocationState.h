#pragma once

#include "platform/LocationAuthorization.h"
#include "platform/SimState.h"

#include <QString>
#include <expected>
#include <functional>

namespace wyndlark::platform {

// The simulated machine's Location Services for the application, in
// <root>/sim/location/location.json: the authorization the user gave, the answer the user will
// give when the application asks, how often it asked, and whether Location Services are on at
// all on this machine. Any thread.
struct LocationState {
    static constexpr const char* kConcern = "location";
    static constexpr const char* kDocument = "location.json";

    LocationAuthorization status = LocationAuthorization::notDetermined;
    // What the user answers the when-in-use request (on this system, allowing gives
    // authorizedAlways).
    LocationAuthorization answer = LocationAuthorization::authorizedAlways;
    int requests = 0;
    // Location Services as a whole, for every application; on unless turned off.
    bool servicesEnabled = true;

    [[nodiscard]] static SimState store(const QString& root);
    // The stored state; the defaults above when none is stored. Fails with a text for people when
    // it cannot be read.
    [[nodiscard]] static std::expected<LocationState, QString> read(const QString& root);
    // Reads, changes and stores the state under the document's lock. Fails with a text for people
    // when it could not be read or stored.
    [[nodiscard]] static std::expected<void, QString>
    update(const QString& root, const std::function<void(LocationState&)>& change);
};

} // namespace wyndlark::platform
