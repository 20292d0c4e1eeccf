/*
 * Fans each message out to the installed sinks, which sit in one process-wide list behind a mutex;
 * setSinks replaces the whole list.
 */
#include "runtime/Log.h"

#include <mutex>

namespace wyndlark {

namespace {

struct Sinks {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> list;
};

// Never destroyed: a worker thread may still log while static objects are torn down.
Sinks& sinks() {
    static auto* s = new Sinks;
    return *s;
}

void log(LogLevel level, const QString& message) {
    std::vector<std::shared_ptr<LogSink>> current;
    {
        std::lock_guard lock(sinks().mutex);
        // Sinks write from this copy, outside the lock; a sink replaced meanwhile stays alive
        // through its shared_ptr until this call ends.
        current = sinks().list;
    }
    for (const auto& sink : current) {
        sink->write(level, message);
    }
}

} // namespace

void Log::info(const QString& message) {
    log(LogLevel::info, message);
}

void Log::error(const QString& message) {
    log(LogLevel::error, message);
}

std::vector<std::shared_ptr<LogSink>> Log::setSinks(std::vector<std::shared_ptr<LogSink>> list) {
    std::lock_guard lock(sinks().mutex);
    // After the swap the parameter holds the old list, which is returned.
    std::swap(list, sinks().list);
    return list;
}

} // namespace wyndlark
