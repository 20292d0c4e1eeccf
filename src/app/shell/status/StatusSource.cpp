#include "StatusSource.h"

#include "app/network/LocationPermission.h"

namespace wyndlark {

bool StatusSource::locationAuthorized() const {
    const LocationPermission* permission = locationPermission();
    return !permission ||
           permission->authorizationStatus() == platform::LocationAuthorization::authorizedAlways;
}

} // namespace wyndlark
