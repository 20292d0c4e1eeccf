#include "platform/SimState.h"

#include "platform/PlatformRoot.h"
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

std::optional<QJsonObject> SimState::read(const QString& name) const {
    QFile source(file(name));
    if (!source.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(source.readAll());
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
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

std::expected<void, QString> SimState::remove(const QString& name) const {
    QFile target(file(name));
    if (target.exists() && !target.remove()) {
        return std::unexpected(QStringLiteral("could not remove ") + file(name) +
                               QStringLiteral(": ") + target.errorString());
    }
    return {};
}

} // namespace wyndlark::platform
