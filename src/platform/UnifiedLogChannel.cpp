/*
 * Adapts the runtime's LogSink to the unified log, under the subsystem and category fixed at
 * construction.
 */
#include "platform/UnifiedLogChannel.h"

#include "platform/UnifiedLog.h"

namespace wyndlark::platform {

UnifiedLogChannel::UnifiedLogChannel(QString subsystem, QString category)
    : m_subsystem(std::move(subsystem))
    , m_category(std::move(category)) {}

void UnifiedLogChannel::write(LogLevel level, const QString& message) {
    // Every message is marked private, so SyslogSink prints it as <private>.
    UnifiedLog::write(UnifiedLogEntry{
        .subsystem = m_subsystem,
        .category = m_category,
        .level = level,
        .message = message,
        .privacy = LogPrivacy::privateText,
    });
}

} // namespace wyndlark::platform
