#pragma once

#include "app/alerts/PhoneAlertKind.h"
#include "app/session/model/EndOutcome.h"
#include "app/session/model/EndReason.h"

#include <optional>

namespace wyndlark {

// When an end of a session is worth a phone alert.
class PhoneAlertRules {
public:
    PhoneAlertRules() = delete;

    // None for an end the user asked for (user, quit), for a start that never held sleep, and for
    // an end that restored everything; otherwise the alert that the session ended in error.
    [[nodiscard]] static std::optional<PhoneAlertKind> incompleteEndKind(EndReason reason,
                                                                         const EndOutcome& outcome);
};

} // namespace wyndlark
