/*
 * Records haptic patterns as JSON lines in one log file under the platform root, and reads them
 * back through StateFile.
 */
#include "platform/HapticFeedback.h"

#include "platform/PlatformRoot.h"
#include "platform/StateFile.h"

#include <QDir>
#include <QFileInfo>

namespace wyndlark::platform {

namespace {

QString logPath(const QString& root) {
    // An empty root falls back to platform::root(), so writers and readers follow one path rule.
    return (root.isEmpty() ? platform::root() : root) + QStringLiteral("/sim/haptics.jsonl");
}

} // namespace

void HapticFeedback::perform(const QString& pattern, runtime::WallTime at, const QString& root) {
    const QString path = logPath(root);
    // The sim folder is made before appending, and a failed append is ignored.
    QDir().mkpath(QFileInfo(path).path());
    (void)StateFile::appendLine(
        path, QJsonObject{{QStringLiteral("pattern"), pattern},
                          {QStringLiteral("time"), runtime::secondsSince1970(at)}});
}

std::vector<QJsonObject> HapticFeedback::performed(const QString& root) {
    // A log that cannot be read counts as no pattern performed.
    return StateFile::readLines(logPath(root)).value_or(std::vector<QJsonObject>());
}

} // namespace wyndlark::platform
