#pragma once

#include "runtime/OneOf.h"

#include <QString>
#include <cstdint>

namespace wyndlark {

// The cases of LoginItemStatus, each with its text.
struct LoginItemStatusCases {
    // A state the system reported that this application does not know, kept as it came.
    struct Unknown {
        std::int64_t raw = 0;
        [[nodiscard]] QString description() const; // "unknown status <raw>"
        bool operator==(const Unknown&) const = default;
    };
    struct NotRegistered {
        [[nodiscard]] QString description() const; // "not registered"
        bool operator==(const NotRegistered&) const = default;
    };
    struct Enabled {
        [[nodiscard]] QString description() const; // "enabled"
        bool operator==(const Enabled&) const = default;
    };
    struct RequiresApproval {
        [[nodiscard]] QString description() const; // "waiting for approval"
        bool operator==(const RequiresApproval&) const = default;
    };
    struct NotFound {
        [[nodiscard]] QString description() const; // "not found by macOS"
        bool operator==(const NotFound&) const = default;
    };
};

// The registration state of something the system's service management runs for this application:
// the launch-at-login item, and the helper daemon.
class LoginItemStatus
    : public runtime::OneOf<LoginItemStatusCases::Unknown, LoginItemStatusCases::NotRegistered,
                            LoginItemStatusCases::Enabled, LoginItemStatusCases::RequiresApproval,
                            LoginItemStatusCases::NotFound> {
public:
    using Unknown = LoginItemStatusCases::Unknown;
    using NotRegistered = LoginItemStatusCases::NotRegistered;
    using Enabled = LoginItemStatusCases::Enabled;
    using RequiresApproval = LoginItemStatusCases::RequiresApproval;
    using NotFound = LoginItemStatusCases::NotFound;

    using OneOf::OneOf;

    // The framework's raw state: 0 not registered, 1 enabled, 2 requires approval, 3 not found,
    // anything else unknown.
    [[nodiscard]] static LoginItemStatus fromRaw(std::int64_t raw);
};

} // namespace wyndlark
