/*
 * Records the admission time of each kind. A kind is refused only while its last admission is less
 * than interval ago and not in the future.
 */
#include "app/alerts/PhoneAlertThrottle.h"

namespace wyndlark {

bool PhoneAlertThrottle::admit(PhoneAlertKind kind, runtime::WallTime now) {
    if (kind == PhoneAlertKind::test) {
        return true;
    }
    if (const auto last = lastAdmitted.find(kind); last != lastAdmitted.end()) {
        if (now - last->second < interval && now >= last->second) {
            return false;
        }
    }
    // Only an admission writes the time, so a refused alert does not extend the quiet period.
    lastAdmitted[kind] = now;
    return true;
}

} // namespace wyndlark
