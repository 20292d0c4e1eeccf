#pragma once

#include "runtime/Log.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace wyndlark::testkit {

// Records every log message while it lives, in place of the sinks the test binary installed
// (which it puts back), plus any `alsoTo` sinks, which still receive every message.
class LogCapture {
public:
    struct Line {
        LogLevel level;
        QString message;
    };

    explicit LogCapture(std::vector<std::shared_ptr<LogSink>> alsoTo = {})
        : m_sink(std::make_shared<Sink>()) {
        alsoTo.push_back(m_sink);
        m_previous = Log::setSinks(std::move(alsoTo));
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
    // Every message, "info: " or "error: " before each.
    [[nodiscard]] QStringList tagged() const {
        QStringList out;
        for (const Line& line : lines()) {
            out << (line.level == LogLevel::error ? QStringLiteral("error: ")
                                                  : QStringLiteral("info: ")) +
                       line.message;
        }
        return out;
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
