#pragma once

#include "app/store/Paths.h"
#include "platform/UnifiedLog.h"
#include "runtime/Clock.h"

#include <QString>
#include <cstdint>

namespace wyndlark {

// The application's one logging facade. Every message goes to the unified log (subsystem = the
// bundle identifier, category "core", the text marked private) and as one line to wyndlark.log in
// the logs directory. Callable from any thread; never fails its caller: a log file that cannot be
// written is reported to the unified log only.
class Log {
public:
    Log() = delete;

    // The log file is moved aside to wyndlark.log.1 once it is larger than this.
    static constexpr std::uint64_t kMaxBytes = 1048576;

    static void info(const QString& message);
    static void error(const QString& message);

    // Appends "<time> [<level>] wyndlark: <message>" and a line feed to wyndlark.log under
    // `paths`, with the current time.
    static void append(platform::LogLevel level, const QString& message, const Paths& paths);
    // The same with the line's time given.
    static void append(platform::LogLevel level, const QString& message, const Paths& paths,
                       runtime::WallTime time);
};

} // namespace wyndlark
