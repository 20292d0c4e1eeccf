#pragma once

#include <QString>
#include <QtGlobal>
#include <variant>

namespace wyndlark {

// Why a recovery transaction did not run its body. Nothing was changed.
class TransactionRefusal {
public:
    // The recovery lock could not be taken; `message` is also the manager's lastError.
    struct LockBusy {
        QString message;
        friend bool operator==(const LockBusy&, const LockBusy&) = default;
    };
    // state.json could not be read or decoded.
    struct JournalUnreadable {
        QString message;
        friend bool operator==(const JournalUnreadable&, const JournalUnreadable&) = default;
    };
    // A privileged power command left running by an earlier transaction has not exited.
    struct CommandRunning {
        qint32 pid = 0;
        friend bool operator==(const CommandRunning&, const CommandRunning&) = default;
    };

    using Value = std::variant<LockBusy, JournalUnreadable, CommandRunning>;

    template <typename Case>
    requires std::is_constructible_v<Value, Case> TransactionRefusal(Case refusal)
        : m_value(std::move(refusal)) {}

    [[nodiscard]] const Value& value() const { return m_value; }

    // The refusal when it is of that case, else null.
    template <typename Case>
    [[nodiscard]] const Case* as() const {
        return std::get_if<Case>(&m_value);
    }

    // The message of a busy lock or an unreadable journal; "commandRunning(pid: N)" otherwise.
    [[nodiscard]] QString description() const;

    friend bool operator==(const TransactionRefusal&, const TransactionRefusal&) = default;

private:
    Value m_value;
};

} // namespace wyndlark
