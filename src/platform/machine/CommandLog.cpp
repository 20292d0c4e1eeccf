/*
 * Writes and reads the command log as JSON lines through StateFile. The append function turns one
 * Entry into one object with fixed field names. The read function turns each stored object back
 * into an Entry, in file order.
 */
#include "platform/machine/CommandLog.h"

#include "platform/StateFile.h"
#include "runtime/posix/ReplaceFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace wyndlark::platform {

QString CommandLog::file(const QString& root) {
    return root + QStringLiteral("/sim/commands.log");
}

bool CommandLog::append(const QString& root, const Entry& entry) {
    // The uid and pid are stored as JSON numbers. These are doubles, so they stay exact up to
    // 2^53.
    return StateFile::appendLine(
        file(root),
        QJsonObject{
            {QStringLiteral("time"), entry.time},
            {QStringLiteral("command"), entry.command},
            {QStringLiteral("arguments"), QJsonArray::fromStringList(entry.arguments)},
            {QStringLiteral("uid"), static_cast<qint64>(entry.uid)},
            {QStringLiteral("pid"), static_cast<qint64>(entry.pid)},
            {QStringLiteral("environment"), QJsonArray::fromStringList(entry.environment)},
        });
}

std::expected<std::vector<CommandLog::Entry>, QString> CommandLog::read(const QString& root) {
    const auto log = StateFile::readLines(file(root));
    if (!log) {
        return std::unexpected(log.error());
    }
    std::vector<Entry> entries;
    for (const QJsonObject& object : *log) {
        Entry entry;
        // Missing or mistyped fields read as an empty string or 0 rather than failing, so a line
        // lacking fields gives a partly empty entry.
        entry.time = object.value(QStringLiteral("time")).toString();
        entry.command = object.value(QStringLiteral("command")).toString();
        for (const QJsonValue& argument : object.value(QStringLiteral("arguments")).toArray()) {
            entry.arguments << argument.toString();
        }
        // A stored value outside the unsigned range wraps when converted back.
        entry.uid = static_cast<unsigned>(object.value(QStringLiteral("uid")).toInteger());
        entry.pid = object.value(QStringLiteral("pid")).toInteger();
        for (const QJsonValue& name : object.value(QStringLiteral("environment")).toArray()) {
            entry.environment << name.toString();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace wyndlark::platform
