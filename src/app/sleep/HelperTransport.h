#pragma once

#include "app/sleep/HelperUnreachableError.h"
#include "helperkit/HelperReply.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <cstdint>
#include <expected>
#include <optional>

namespace wyndlark {

// The application's calls to the helper daemon, one per method of its protocol. Every answer that
// arrives is handed back as it came, a non-zero status included: what a status means is the
// caller's business. Every way an answer fails to arrive is a HelperUnreachableError; the caller
// cannot tell whether the daemon acted on a call whose answer was lost. Main thread.
class HelperTransport {
public:
    template <typename T>
    using Result = QCoro::Task<std::expected<T, HelperUnreachableError>>;

    virtual ~HelperTransport() = default;

    // The daemon's interface version.
    [[nodiscard]] virtual Result<std::int64_t> ping() const = 0;
    // A disabling call (false) carries no deadline: the daemon ignores it.
    [[nodiscard]] virtual Result<HelperReply>
    setSleepDisabled(bool disabled, std::optional<runtime::WallTime> deadline) const = 0;
    [[nodiscard]] virtual Result<HelperReply>
    setLowPowerMode(bool on, std::optional<runtime::WallTime> deadline) const = 0;
    // Moves the deadline of the lease the daemon holds.
    [[nodiscard]] virtual Result<HelperReply> renewLease(runtime::WallTime deadline) const = 0;
    // Puts back everything the lease holds.
    [[nodiscard]] virtual Result<HelperReply> revertHeld() const = 0;
};

} // namespace wyndlark
