#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace wyndlark {

enum class LogLevel { info, error };

// Where log messages go: the unified log, the log file. Called from any thread, so a sink must be
// safe to call from several at once; it never fails its caller.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(LogLevel level, const QString& message) = 0;
};

// The program's one logging facade. It knows nothing of where messages end up: each executable
// installs its sinks at start (the application: the unified log and wyndlark.log). Until then
// messages are dropped. Callable from any thread.
class Log {
public:
    Log() = delete;

    static void info(const QString& message);
    static void error(const QString& message);

    // Replaces the sinks and returns the previous ones.
    static std::vector<std::shared_ptr<LogSink>>
    setSinks(std::vector<std::shared_ptr<LogSink>> sinks);
};

} // namespace wyndlark
