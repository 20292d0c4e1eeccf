#include "platform/UnifiedLog.h"

#include "runtime/Text.h"

#include <syslog.h>

namespace wyndlark::platform {

namespace {

// Never destroyed, like everything here: a worker thread may still log while static objects are
// torn down at exit.
std::mutex& sinkMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<UnifiedLogSink>& currentSink() {
    static auto* sink = new std::shared_ptr<UnifiedLogSink>(std::make_shared<SyslogSink>());
    return *sink;
}

} // namespace

void SyslogSink::write(const UnifiedLogEntry& entry) {
    // openlog keeps the pointer, so the ident must outlive every later call.
    static const auto* ident = new QByteArray(entry.subsystem.toUtf8());
    static const bool opened = [] {
        openlog(ident->constData(), LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    const QByteArray text = entry.privacy == LogPrivacy::publicText
                                ? entry.message.toUtf8()
                                : QByteArrayLiteral("<private>");
    const int priority = entry.level == LogLevel::error ? LOG_ERR : LOG_INFO;
    syslog(priority, "[%s] %s", entry.category.toUtf8().constData(), text.constData());
}

void RecordingLogSink::write(const UnifiedLogEntry& entry) {
    std::lock_guard lock(m_mutex);
    m_entries.push_back(entry);
}

std::vector<UnifiedLogEntry> RecordingLogSink::entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

std::vector<QString> RecordingLogSink::messages() const {
    std::lock_guard lock(m_mutex);
    std::vector<QString> out;
    out.reserve(m_entries.size());
    for (const auto& entry : m_entries) {
        out.push_back(entry.message);
    }
    return out;
}

void RecordingLogSink::clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

void UnifiedLog::write(const UnifiedLogEntry& entry) {
    std::shared_ptr<UnifiedLogSink> sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    // Messages quote texts from outside (application names, tool output): whoever writes, the
    // helper daemon included, an entry never reads as two.
    UnifiedLogEntry shown = entry;
    shown.message = text::visibleControls(entry.message);
    sink->write(shown);
}

std::shared_ptr<UnifiedLogSink> UnifiedLog::setSink(std::shared_ptr<UnifiedLogSink> sink) {
    std::lock_guard lock(sinkMutex());
    auto previous = currentSink();
    currentSink() = sink ? std::move(sink) : std::make_shared<SyslogSink>();
    return previous;
}

} // namespace wyndlark::platform
