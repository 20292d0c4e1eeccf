#pragma once

#include "runtime/OneOf.h"

#include <QString>
#include <QtGlobal>

namespace wyndlark {

// The cases of TransactionRefusal.
struct TransactionRefusalCases {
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
};

// Why a recovery transaction did not run its body. Nothing was changed.
class TransactionRefusal : public runtime::OneOf<TransactionRefusalCases::LockBusy,
                                                 TransactionRefusalCases::JournalUnreadable,
                                                 TransactionRefusalCases::CommandRunning> {
public:
    using LockBusy = TransactionRefusalCases::LockBusy;
    using JournalUnreadable = TransactionRefusalCases::JournalUnreadable;
    using CommandRunning = TransactionRefusalCases::CommandRunning;

    using OneOf::OneOf;

    // The message of a busy lock or an unreadable journal; "commandRunning(pid: N)" otherwise.
    [[nodiscard]] QString description() const;
};

} // namespace wyndlark
