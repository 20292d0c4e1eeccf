#pragma once

#include "runtime/OneOf.h"

#include <QString>

namespace wyndlark {

// The network failed to carry the request (no route, refused, untrusted certificate ...).
struct PolicyTransportError {
    QString detail;
    bool operator==(const PolicyTransportError&) const = default;
    [[nodiscard]] QString description() const { return detail; }
};

// The server answered, but not with a policy reply: another status than 200, or a body larger
// than any policy.
struct PolicyBadServerResponse {
    bool operator==(const PolicyBadServerResponse&) const = default;
    [[nodiscard]] QString description() const { return QStringLiteral("bad server response"); }
};

// Nothing arrived for the whole time-out.
struct PolicyTimedOut {
    bool operator==(const PolicyTimedOut&) const = default;
    [[nodiscard]] QString description() const { return QStringLiteral("the request timed out"); }
};

class PolicyFetchError
    : public runtime::OneOf<PolicyTransportError, PolicyBadServerResponse, PolicyTimedOut> {
public:
    using OneOf::OneOf;
};

} // namespace wyndlark
