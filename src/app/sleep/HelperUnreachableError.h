#pragma once

#include <QString>

namespace wyndlark {

// A helper call that got no answer. The reason says which outcome came first: "the connection
// was invalidated" (nothing listens, the listener is not the helper's code, or the helper refused
// this caller), "the connection was interrupted" (it closed before the answer), "no answer within
// <n> s", or the text of an answer that could not be read.
struct HelperUnreachableError {
    QString reason;

    // "the privileged helper is not reachable: " + reason.
    [[nodiscard]] QString description() const;

    bool operator==(const HelperUnreachableError&) const = default;
};

} // namespace wyndlark
