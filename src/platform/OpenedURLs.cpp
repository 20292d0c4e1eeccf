#include "platform/OpenedURLs.h"

#include "platform/PlatformRoot.h"
#include "platform/SimState.h"
#include "runtime/posix/UniqueFd.h"

#include <QFile>
#include <QJsonObject>
#include <fcntl.h>
#include <unistd.h>

namespace wyndlark::platform {

namespace {

QString file(const QString& root) {
    return (root.isEmpty() ? platform::root() : root) + QStringLiteral("/sim/opened-urls.txt");
}

SimState workspace(const QString& root) {
    return SimState(QStringLiteral("workspace"), root);
}

const QString kFaultDocument = QStringLiteral("open-fault.json");

} // namespace

bool OpenedURLs::setRefused(const std::optional<QUrl>& url, const QString& root) {
    if (!url) {
        return workspace(root).remove(kFaultDocument).has_value();
    }
    return workspace(root)
        .write(kFaultDocument,
               QJsonObject{{QStringLiteral("refuse"), QString::fromLatin1(url->toEncoded())}})
        .has_value();
}

bool OpenedURLs::open(const QUrl& url, const QString& root) {
    if (const auto fault = workspace(root).read(kFaultDocument);
        fault &&
        fault->value(QStringLiteral("refuse")).toString() == QString::fromLatin1(url.toEncoded())) {
        return false;
    }
    // Encoded: one location can never become two lines.
    const QByteArray line = url.toEncoded() + '\n';
    const QByteArray path = QFile::encodeName(file(root));
    const UniqueFd fd(::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    return fd.isValid() &&
           ::write(fd.get(), line.constData(), static_cast<size_t>(line.size())) == line.size();
}

QStringList OpenedURLs::all(const QString& root) {
    QFile opened(file(root));
    if (!opened.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(opened.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace wyndlark::platform
