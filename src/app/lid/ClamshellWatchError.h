#pragma once

#include "runtime/OneOf.h"

#include <QString>
#include <cstdint>

namespace wyndlark {

// The cases of ClamshellWatchError.
struct ClamshellWatchErrorCases {
    struct RootDomainNotFound {
        bool operator==(const RootDomainNotFound&) const = default;
    };
    struct PortCreateFailed {
        bool operator==(const PortCreateFailed&) const = default;
    };
    // The interest registration returned this code.
    struct InterestRefused {
        std::int32_t code = 0;
        bool operator==(const InterestRefused&) const = default;
    };
};

// Why the lid could not be watched.
class ClamshellWatchError : public runtime::OneOf<ClamshellWatchErrorCases::RootDomainNotFound,
                                                  ClamshellWatchErrorCases::PortCreateFailed,
                                                  ClamshellWatchErrorCases::InterestRefused> {
public:
    using RootDomainNotFound = ClamshellWatchErrorCases::RootDomainNotFound;
    using PortCreateFailed = ClamshellWatchErrorCases::PortCreateFailed;
    using InterestRefused = ClamshellWatchErrorCases::InterestRefused;

    using OneOf::OneOf;

    // "IOPMrootDomain not found", "IONotificationPortCreate failed" or
    // "IOServiceAddInterestNotification failed (<code>)".
    [[nodiscard]] QString description() const;
};

} // namespace wyndlark
