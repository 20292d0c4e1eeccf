#pragma once

#include "runtime/Log.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

namespace wyndlark::testkit {

// Records every log message while it lives, in place of the installed sinks.
class LogCapture {
public:
    struct Line {
        LogLevel level;
        QString message;
    };

    LogCapture()
        : m_sink(std::make_shared<Sink>()) {
        m_previous = Log::setSinks({m_sink});
    }
    ~LogCapture() { Log::setSinks(std::move(m_previous)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] std::vector<Line> lines() const {
        std::lock_guard lock(m_sink->mutex);
        return m_sink->lines;
    }
    // The messages of one level, in order.
    [[nodiscard]] QStringList messages(LogLevel level) const {
        QStringList found;
        for (const Line& line : lines()) {
            if (line.level == level) {
                found << line.message;
            }
        }
        return found;
    }
    [[nodiscard]] QStringList infos() const { return messages(LogLevel::info); }
    [[nodiscard]] QStringList errors() const { return messages(LogLevel::error); }
    void clear() {
        std::lock_guard lock(m_sink->mutex);
        m_sink->lines.clear();
    }

private:
    struct Sink final : LogSink {
        void write(LogLevel level, const QString& message) override {
            std::lock_guard lock(mutex);
            lines.push_back({level, message});
        }
        std::mutex mutex;
        std::vector<Line> lines;
    };

    std::shared_ptr<Sink> m_sink;
    std::vector<std::shared_ptr<LogSink>> m_previous;
};

} // namespace wyndlark::testkit
