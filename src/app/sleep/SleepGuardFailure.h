#pragma once

#include "app/process/CommandError.h"
#include "app/sleep/SleepDisableRevertedError.h"
#include "app/sleep/SleepGuardError.h"

#include <QString>
#include <variant>

namespace wyndlark {

// Why a sleep guard's operation failed: a command that failed or answered unreadably, a disabled
// sleep setting that did not hold, or the command runner's own error (launch failure, time-out,
// cancellation, a privileged command left running), which is passed on unchanged.
class SleepGuardFailure {
public:
    using Value = std::variant<SleepGuardError, SleepDisableRevertedError, CommandError>;

    SleepGuardFailure(SleepGuardError error)
        : m_value(std::move(error)) {}
    SleepGuardFailure(SleepDisableRevertedError error)
        : m_value(std::move(error)) {}
    SleepGuardFailure(CommandError error)
        : m_value(std::move(error)) {}

    [[nodiscard]] const Value& value() const { return m_value; }

    // The error when it is of that kind, else null.
    template <typename E>
    [[nodiscard]] const E* as() const {
        return std::get_if<E>(&m_value);
    }

    [[nodiscard]] QString description() const {
        return std::visit([](const auto& error) { return error.description(); }, m_value);
    }

    friend bool operator==(const SleepGuardFailure&, const SleepGuardFailure&) = default;

private:
    Value m_value;
};

} // namespace wyndlark
