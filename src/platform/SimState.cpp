#include "platform/SimState.h"

#include "platform/PlatformRoot.h"
#include "platform/StateFile.h"
#include "runtime/posix/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace wyndlark::platform {

SimState::SimState(QString concern, QString root)
    : m_concern(std::move(concern))
    , m_root(root.isEmpty() ? platform::root() : std::move(root)) {}

QString SimState::folder() const {
    return m_root + QStringLiteral("/sim/") + m_concern;
}

QString SimState::file(const QString& name) const {
    return folder() + u'/' + name;
}

std::expected<std::optional<QJsonObject>, QString> SimState::read(const QString& name) const {
    return StateFile::readObject(file(name));
}

std::expected<void, QString> SimState::write(const QString& name,
                                             const QJsonObject& document) const {
    if (!QDir().mkpath(folder())) {
        return std::unexpected(QStringLiteral("could not create ") + folder());
    }
    auto replaced = runtime::posix::replaceFile(file(name), QJsonDocument(document).toJson(),
                                                runtime::posix::FileMode::standard);
    if (!replaced) {
        return std::unexpected(replaced.error().description());
    }
    return {};
}

std::expected<void, QString>
SimState::update(const QString& name, const std::function<bool(QJsonObject&)>& change) const {
    if (!QDir().mkpath(folder())) {
        return std::unexpected(QStringLiteral("could not create ") + folder());
    }
    // The lock's name does not end in ".json", so watchers of the folder take it for no state.
    return StateFile::update(
        file(name), folder() + QStringLiteral("/.") + name + QStringLiteral(".lock"), 0600, change);
}

std::expected<void, QString> SimState::remove(const QString& name) const {
    QFile target(file(name));
    if (target.exists() && !target.remove()) {
        return std::unexpected(QStringLiteral("could not remove ") + file(name) +
                               QStringLiteral(": ") + target.errorString());
    }
    return {};
}

void SimState::appendLine(const QString& name, const QJsonObject& entry) const {
    QDir().mkpath(folder());
    (void)StateFile::appendLine(file(name), entry);
}

std::vector<QJsonObject> SimState::readLines(const QString& name) const {
    return StateFile::readLines(file(name)).value_or(std::vector<QJsonObject>());
}

} // namespace wyndlark::platform
