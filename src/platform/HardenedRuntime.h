#pragma once

#include <QString>
#include <expected>
#include <sys/types.h>

namespace wyndlark::platform {

// What the platform's hardened runtime keeps out of signed code, checked from outside on a
// running process: a tracer (a debugger can write any code into it), the dynamic loader told to
// load other code (LD_PRELOAD, LD_AUDIT, LD_LIBRARY_PATH in the environment it started with), and
// executable code mapped from a file outside the code's own bundle and the system library folders
// (a file since deleted counts as outside). Anonymous executable memory (a JIT) is not looked at.
// Reads /proc/<pid>; any thread.
struct HardenedRuntime {
    struct Violation {
        QString reason;
        [[nodiscard]] QString description() const { return reason; }
    };

    // `codeRoot` is the bundle folder the process's code was signed in, or its lone executable.
    [[nodiscard]] static std::expected<void, Violation> check(pid_t pid, const QString& codeRoot);
};

} // namespace wyndlark::platform
