#include "app/core/Log.h"

#include "app/store/OwnerOnly.h"
#include "runtime/Text.h"
#include "wyndlark/BuildConfig.h"

#include <QProcessEnvironment>
#include <chrono>
#include <mutex>

namespace wyndlark {

namespace {

void sendToUnifiedLog(platform::LogLevel level, const QString& message) {
    static const QString subsystem = QString::fromUtf8(build::kBundleIdentifier);
    platform::UnifiedLog::write(platform::UnifiedLogEntry{
        .subsystem = subsystem,
        .category = QStringLiteral("core"),
        .level = level,
        .message = message,
        .privacy = platform::LogPrivacy::privateText,
    });
}

// Serialises the file appends of the whole process, so that lines never interleave.
std::mutex& appendLock() {
    static std::mutex lock;
    return lock;
}

QString levelWord(platform::LogLevel level) {
    return level == platform::LogLevel::error ? QStringLiteral("error") : QStringLiteral("info");
}

void log(platform::LogLevel level, const QString& message) {
    sendToUnifiedLog(level, message);
    // Resolved on every message, so a change of WYNDLARK_HOME takes effect at once.
    Log::append(level, message, Paths::fromEnvironment(QProcessEnvironment::systemEnvironment()));
}

} // namespace

void Log::info(const QString& message) {
    log(platform::LogLevel::info, message);
}

void Log::error(const QString& message) {
    log(platform::LogLevel::error, message);
}

void Log::append(platform::LogLevel level, const QString& message, const Paths& paths) {
    append(level, message, paths, runtime::WallTime(std::chrono::system_clock::now()));
}

void Log::append(platform::LogLevel level, const QString& message, const Paths& paths,
                 runtime::WallTime time) {
    // Built before the lock, so a line's time is when it was logged, not when its turn came.
    const QString line = text::iso8601(time) + QStringLiteral(" [") + levelWord(level) +
                         QStringLiteral("] wyndlark: ") + message + QLatin1Char('\n');
    const QString file = paths.logs + QStringLiteral("/wyndlark.log");
    std::lock_guard lock(appendLock());
    if (auto appended = OwnerOnly::appendToLog(line, file, kMaxBytes); !appended) {
        sendToUnifiedLog(platform::LogLevel::error,
                         QStringLiteral("wyndlark.log: ") + appended.error().description());
    }
}

} // namespace wyndlark
