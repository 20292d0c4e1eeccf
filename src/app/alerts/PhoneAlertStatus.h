#pragma once

#include "app/alerts/PhoneAlertError.h"
#include "runtime/OneOf.h"

namespace wyndlark {

// The cases of PhoneAlertStatus.
struct PhoneAlertStatusCases {
    struct Failed {
        PhoneAlertError error;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Sending {
        friend bool operator==(const Sending&, const Sending&) = default;
    };
    struct Sent {
        friend bool operator==(const Sent&, const Sent&) = default;
    };
};

// The outcome of the last send, which the settings window turns into its status line.
class PhoneAlertStatus
    : public runtime::OneOf<PhoneAlertStatusCases::Failed, PhoneAlertStatusCases::Sending,
                            PhoneAlertStatusCases::Sent> {
public:
    using Failed = PhoneAlertStatusCases::Failed;
    using Sending = PhoneAlertStatusCases::Sending;
    using Sent = PhoneAlertStatusCases::Sent;

    using OneOf::OneOf;
};

} // namespace wyndlark
