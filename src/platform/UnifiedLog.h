#pragma once

#include "runtime/Log.h"

#include <QString>
#include <memory>
#include <mutex>
#include <vector>

// The system's unified log. Live it goes to syslog(3); tests install a recording sink.
namespace wyndlark::platform {

// A private argument is redacted in the live log, as the system does by default; a public one is
// shown as it is.
enum class LogPrivacy { privateText, publicText };

struct UnifiedLogEntry {
    QString subsystem;
    QString category;
    LogLevel level;
    QString message;
    LogPrivacy privacy;
};

class UnifiedLogSink {
public:
    virtual ~UnifiedLogSink() = default;
    virtual void write(const UnifiedLogEntry& entry) = 0;
};

class SyslogSink final : public UnifiedLogSink {
public:
    void write(const UnifiedLogEntry& entry) override;
};

class RecordingLogSink final : public UnifiedLogSink {
public:
    void write(const UnifiedLogEntry& entry) override;
    [[nodiscard]] std::vector<UnifiedLogEntry> entries() const;
    // The messages alone, in order.
    [[nodiscard]] std::vector<QString> messages() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<UnifiedLogEntry> m_entries;
};

class UnifiedLog {
public:
    static void write(const UnifiedLogEntry& entry);
    // Replaces the process's sink (null restores the live one) and returns the previous one.
    static std::shared_ptr<UnifiedLogSink> setSink(std::shared_ptr<UnifiedLogSink> sink);
};

} // namespace wyndlark::platform
