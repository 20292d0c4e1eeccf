#pragma once

#include <QString>
#include <cstdint>

namespace wyndlark {

// A finished command. Any exit status is a result, not an error: callers read `status`.
struct ShellResult {
    // The exit status, or the signal number when the command died of a signal.
    std::int32_t status = 0;
    // The whole output as UTF-8, invalid bytes replaced by U+FFFD, nothing trimmed. Not named
    // stdout and stderr: those are macros of the C library.
    QString standardOutput;
    QString standardError;

    friend bool operator==(const ShellResult&, const ShellResult&) = default;
};

} // namespace wyndlark
