#pragma once

#include "app/process/CommandStillRunningError.h"
#include "app/process/ShellError.h"
#include "app/process/ShellTimeoutError.h"

#include <QString>
#include <variant>

namespace wyndlark {

// Why a command gave no result: it could not be launched, it overran its time-out, the caller
// cancelled it, or it outlived its grace under a stop policy that never kills. Both command runners
// fail with it, so a caller that takes a runner as a parameter can be given either.
class CommandError {
public:
    // The caller cancelled the run; a command cancelled before its launch was never started.
    struct Cancelled {
        QString exe;
        [[nodiscard]] QString description() const;
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };

    using Value = std::variant<ShellError, ShellTimeoutError, Cancelled, CommandStillRunningError>;

    CommandError(ShellError error)
        : m_value(std::move(error)) {}
    CommandError(ShellTimeoutError error)
        : m_value(std::move(error)) {}
    CommandError(Cancelled error)
        : m_value(std::move(error)) {}
    CommandError(CommandStillRunningError error)
        : m_value(std::move(error)) {}

    [[nodiscard]] const Value& value() const { return m_value; }

    // The error when it is of that kind, else null.
    template <typename E>
    [[nodiscard]] const E* as() const {
        return std::get_if<E>(&m_value);
    }

    [[nodiscard]] QString description() const;

    friend bool operator==(const CommandError&, const CommandError&) = default;

private:
    Value m_value;
};

} // namespace wyndlark
