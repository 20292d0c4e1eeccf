#pragma once

#include "app/state/Paths.h"
#include "runtime/Clock.h"
#include "runtime/Log.h"

#include <QString>
#include <cstdint>

namespace wyndlark {

// The application's log file: each message as one line of wyndlark.log in the logs directory,
// "<time> [<level>] wyndlark: <message>". The directory is resolved from the environment on every
// message, so a change of WYNDLARK_HOME takes effect at once. A file that cannot be written is
// reported to the unified log only.
class LogFile final : public LogSink {
public:
    // The log file is moved aside to wyndlark.log.1 once it is larger than this.
    static constexpr std::uint64_t kMaxBytes = 1048576;

    void write(LogLevel level, const QString& message) override;

    // Appends one line to wyndlark.log under `paths`, with the line's time given.
    static void append(LogLevel level, const QString& message, const Paths& paths,
                       runtime::WallTime time);

    // Installs the application's sinks: the unified log (the bundle identifier, category "core")
    // and this file.
    static void installForApplication();
};

} // namespace wyndlark
