#pragma once

#include <QString>
#include <QtGlobal>
#include <variant>

namespace wyndlark {

// The result of ending a session.
class EndOutcome {
public:
    // The journal still holds changes or edits are owed to it. `agentArmed`: the backstop agent is
    // armed and sees everything that remains, so the application need not stay to retry.
    struct Incomplete {
        bool agentArmed = false;
        friend bool operator==(const Incomplete&, const Incomplete&) = default;
    };
    // A privileged power command still runs and holds the recovery lock; the end is retried when
    // it exits.
    struct PrivilegedCommandRunning {
        qint32 pid = 0;
        friend bool operator==(const PrivilegedCommandRunning&,
                               const PrivilegedCommandRunning&) = default;
    };
    // Everything was undone and nothing is owed to the journal.
    struct Restored {
        friend bool operator==(const Restored&, const Restored&) = default;
    };
    // Another process held the recovery lock; nothing was changed.
    struct Locked {
        friend bool operator==(const Locked&, const Locked&) = default;
    };
    // session.json could not be removed, so a relaunch would resume the session.
    struct SessionRetained {
        friend bool operator==(const SessionRetained&, const SessionRetained&) = default;
    };
    // state.json could not be read; nothing was changed.
    struct JournalUnreadable {
        friend bool operator==(const JournalUnreadable&, const JournalUnreadable&) = default;
    };

    using Value = std::variant<Incomplete, PrivilegedCommandRunning, Restored, Locked,
                               SessionRetained, JournalUnreadable>;

    template <typename Case>
    requires std::is_constructible_v<Value, Case> EndOutcome(Case outcome)
        : m_value(std::move(outcome)) {}

    [[nodiscard]] const Value& value() const { return m_value; }

    // The outcome when it is of that case, else null.
    template <typename Case>
    [[nodiscard]] const Case* as() const {
        return std::get_if<Case>(&m_value);
    }

    // The text form of log lines: the case name, with its payload as "(label: value)":
    // "incomplete(agentArmed: false)", "privilegedCommandRunning(pid: 4242)", "locked".
    [[nodiscard]] QString description() const;

    friend bool operator==(const EndOutcome&, const EndOutcome&) = default;

private:
    Value m_value;
};

} // namespace wyndlark
