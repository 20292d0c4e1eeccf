#pragma once

#include <QString>

namespace wyndlark {

// Why a lease deadline was refused.
struct DeadlineRejection {
    enum class Kind { notFinite, alreadyPassed, tooFar };
    Kind kind;

    // The case name, as replies and log lines show it.
    [[nodiscard]] QString description() const;

    bool operator==(const DeadlineRejection&) const = default;
};

} // namespace wyndlark
