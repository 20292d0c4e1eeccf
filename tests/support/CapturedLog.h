#pragma once

#include "platform/UnifiedLog.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace wyndlark::testkit {

// Records what the program logs while it lives, and keeps the log file out of the user's home.
class CapturedLog {
public:
    CapturedLog()
        : m_hadHome(qEnvironmentVariableIsSet("WYNDLARK_HOME"))
        , m_savedHome(qgetenv("WYNDLARK_HOME")) {
        qputenv("WYNDLARK_HOME", QFile::encodeName(m_home.path()));
        m_previous = platform::UnifiedLog::setSink(m_sink);
    }
    ~CapturedLog() {
        platform::UnifiedLog::setSink(m_previous);
        if (m_hadHome) {
            qputenv("WYNDLARK_HOME", m_savedHome);
        } else {
            qunsetenv("WYNDLARK_HOME");
        }
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Each message as "info: <text>" or "error: <text>", in order.
    [[nodiscard]] std::vector<QString> lines() const {
        std::vector<QString> lines;
        for (const auto& entry : m_sink->entries()) {
            lines.push_back((entry.level == LogLevel::error ? QStringLiteral("error: ")
                                                            : QStringLiteral("info: ")) +
                            entry.message);
        }
        return lines;
    }
    void clear() { m_sink->clear(); }

private:
    QTemporaryDir m_home;
    bool m_hadHome;
    QByteArray m_savedHome;
    std::shared_ptr<platform::RecordingLogSink> m_sink =
        std::make_shared<platform::RecordingLogSink>();
    std::shared_ptr<platform::UnifiedLogSink> m_previous;
};

} // namespace wyndlark::testkit
