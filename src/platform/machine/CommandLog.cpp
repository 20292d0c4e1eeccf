#include "platform/machine/CommandLog.h"

#include "runtime/posix/UniqueFd.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fcntl.h>
#include <unistd.h>

namespace wyndlark::platform {

QString CommandLog::file(const QString& root) {
    return root + QStringLiteral("/sim/commands.log");
}

bool CommandLog::append(const QString& root, const Entry& entry) {
    const QJsonObject object{
        {QStringLiteral("time"), entry.time},
        {QStringLiteral("command"), entry.command},
        {QStringLiteral("arguments"), QJsonArray::fromStringList(entry.arguments)},
        {QStringLiteral("uid"), static_cast<qint64>(entry.uid)},
        {QStringLiteral("pid"), static_cast<qint64>(entry.pid)},
        {QStringLiteral("environment"), QJsonArray::fromStringList(entry.environment)},
    };
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    const QByteArray path = QFile::encodeName(file(root));
    const UniqueFd fd(::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    return fd.isValid() && ::write(fd.get(), line.constData(), line.size()) == line.size();
}

std::vector<CommandLog::Entry> CommandLog::read(const QString& root) {
    std::vector<Entry> entries;
    QFile log(file(root));
    if (!log.open(QIODevice::ReadOnly)) {
        return entries;
    }
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.isEmpty()) {
            continue;
        }
        Entry entry;
        entry.time = object.value(QStringLiteral("time")).toString();
        entry.command = object.value(QStringLiteral("command")).toString();
        for (const QJsonValue& argument : object.value(QStringLiteral("arguments")).toArray()) {
            entry.arguments << argument.toString();
        }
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
