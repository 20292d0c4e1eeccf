#pragma once

#include "app/keychain/HotspotPasswordProblem.h"

#include <QString>
#include <cstdint>

namespace wyndlark {

// A failed keychain operation, by the Security status that caused it.
struct KeychainError {
    std::int32_t status = 0;

    // "keychain: " and the system's message for the status, or "OSStatus N" when it has none.
    [[nodiscard]] QString errorDescription() const;
    [[nodiscard]] QString description() const { return errorDescription(); }
    // -25308, -25293 and -25244 (the item exists but this build may not touch it quietly) are
    // unreadable; every other status is an error with the description. Item-not-found is not
    // "missing": a missing password is an absent read, which callers report themselves.
    [[nodiscard]] HotspotPasswordProblem problem() const;

    friend bool operator==(const KeychainError&, const KeychainError&) = default;
};

} // namespace wyndlark
