#pragma once

#include <QString>
#include <utility>

namespace wyndlark {

// A command stopped by its time-out; what it printed before is dropped.
struct ShellTimeoutError {
    QString exe;
    double seconds = 0;

    [[nodiscard]] static ShellTimeoutError timedOut(QString exe, double seconds) {
        return ShellTimeoutError{std::move(exe), seconds};
    }

    [[nodiscard]] QString description() const;

    friend bool operator==(const ShellTimeoutError&, const ShellTimeoutError&) = default;
};

} // namespace wyndlark
