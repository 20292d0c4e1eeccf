/*
 * Maps the end of a session to an optional phone alert; the only alert it ever returns is
 * sessionEndedError.
 */
#include "app/session/PhoneAlertRules.h"

namespace wyndlark {

std::optional<PhoneAlertKind> PhoneAlertRules::incompleteEndKind(EndReason reason,
                                                                 const EndOutcome& outcome) {
    // The reason decides first; for any other reason, only a Restored outcome suppresses the
    // alert.
    if (reason == EndReason::user || reason == EndReason::quit ||
        reason == EndReason::startFailed || outcome.as<EndOutcome::Restored>()) {
        return std::nullopt;
    }
    return PhoneAlertKind::sessionEndedError;
}

} // namespace wyndlark
