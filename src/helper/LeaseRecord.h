#pragma once

#include "helper/Lease.h"
#include "runtime/OneOf.h"

namespace wyndlark::helper {

// The cases of LeaseRecord.
struct LeaseRecordCases {
    struct Held {
        Lease lease;
        bool operator==(const Held&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    // Something is stored that cannot be read as a lease.
    struct Unreadable {
        bool operator==(const Unreadable&) const = default;
    };
};

// What loading the lease found: a lease, nothing, or something that cannot be read.
class LeaseRecord : public runtime::OneOf<LeaseRecordCases::Held, LeaseRecordCases::None,
                                          LeaseRecordCases::Unreadable> {
public:
    using Held = LeaseRecordCases::Held;
    using None = LeaseRecordCases::None;
    using Unreadable = LeaseRecordCases::Unreadable;

    using OneOf::OneOf;
};

} // namespace wyndlark::helper
