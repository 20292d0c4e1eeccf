#include "app/state/LogFile.h"

#include "app/state/OwnerOnly.h"
#include "platform/UnifiedLogChannel.h"
#include "runtime/Text.h"
#include "wyndlark/BuildConfig.h"

#include <QProcessEnvironment>
#include <chrono>
#include <mutex>

namespace wyndlark {

namespace {

QString subsystem() {
    return QString::fromUtf8(build::kBundleIdentifier);
}

// Serialises the file appends of the whole process, so that lines never interleave.
std::mutex& appendLock() {
    static std::mutex lock;
    return lock;
}

QString levelWord(LogLevel level) {
    return level == LogLevel::error ? QStringLiteral("error") : QStringLiteral("info");
}

} // namespace

void LogFile::write(LogLevel level, const QString& message) {
    append(level, message, Paths::fromEnvironment(QProcessEnvironment::systemEnvironment()),
           runtime::WallTime(std::chrono::system_clock::now()));
}

void LogFile::append(LogLevel level, const QString& message, const Paths& paths,
                     runtime::WallTime time) {
    // Built before the lock, so a line's time is when it was logged, not when its turn came. A
    // message is one line whatever names from outside it quotes.
    const QString line = text::iso8601(time) + QStringLiteral(" [") + levelWord(level) +
                         QStringLiteral("] wyndlark: ") + text::visibleControls(message) +
                         QLatin1Char('\n');
    const QString file = paths.logs + QStringLiteral("/wyndlark.log");
    std::lock_guard lock(appendLock());
    if (auto appended = OwnerOnly::appendToLog(line, file, kMaxBytes); !appended) {
        platform::UnifiedLogChannel(subsystem(), QStringLiteral("core"))
            .write(LogLevel::error,
                   QStringLiteral("wyndlark.log: ") + appended.error().description());
    }
}

void LogFile::installForApplication() {
    Log::setSinks({
        std::make_shared<platform::UnifiedLogChannel>(subsystem(), QStringLiteral("core")),
        std::make_shared<LogFile>(),
    });
}

} // namespace wyndlark
