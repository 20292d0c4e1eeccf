#pragma once

#include "runtime/Clock.h"

#include <QString>
#include <utility>

namespace wyndlark {

// A command stopped by its time-out; what it printed before is dropped.
struct ShellTimeoutError {
    QString exe;
    // The time-out it overran.
    runtime::Seconds seconds{0};

    [[nodiscard]] static ShellTimeoutError timedOut(QString exe, runtime::Seconds timeout) {
        return ShellTimeoutError{std::move(exe), timeout};
    }

    [[nodiscard]] QString description() const;

    friend bool operator==(const ShellTimeoutError&, const ShellTimeoutError&) = default;
};

} // namespace wyndlark
