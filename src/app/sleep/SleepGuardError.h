#pragma once

#include <QString>
#include <cstdint>

namespace wyndlark {

// A change or reading of sleep or Low Power Mode that failed: the command as people know it, its
// status (-1: never run; 0: it ran but its answer could not be read; a helper reply's status for
// the daemon's commands) and its error output or the reason.
struct SleepGuardError {
    QString command;
    std::int32_t status = 0;
    QString standardError;

    // "`<command>` failed with status <n>", then ": <error output>" when there is any, then the
    // install hint when that output points at sudo.
    [[nodiscard]] QString description() const;

    friend bool operator==(const SleepGuardError&, const SleepGuardError&) = default;
};

} // namespace wyndlark
