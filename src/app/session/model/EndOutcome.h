#pragma once

#include "runtime/OneOf.h"

#include <QString>
#include <QtGlobal>

namespace wyndlark {

// The cases of EndOutcome.
struct EndOutcomeCases {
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
};

// The result of ending a session.
class EndOutcome
    : public runtime::OneOf<EndOutcomeCases::Incomplete, EndOutcomeCases::PrivilegedCommandRunning,
                            EndOutcomeCases::Restored, EndOutcomeCases::Locked,
                            EndOutcomeCases::SessionRetained, EndOutcomeCases::JournalUnreadable> {
public:
    using Incomplete = EndOutcomeCases::Incomplete;
    using PrivilegedCommandRunning = EndOutcomeCases::PrivilegedCommandRunning;
    using Restored = EndOutcomeCases::Restored;
    using Locked = EndOutcomeCases::Locked;
    using SessionRetained = EndOutcomeCases::SessionRetained;
    using JournalUnreadable = EndOutcomeCases::JournalUnreadable;

    using OneOf::OneOf;

    // The text form of log lines: the case name, with its payload as "(label: value)":
    // "incomplete(agentArmed: false)", "privilegedCommandRunning(pid: 4242)", "locked".
    [[nodiscard]] QString description() const;
};

} // namespace wyndlark
