#include "platform/OpenedURLs.h"

#include "platform/PlatformRoot.h"
#include "runtime/posix/UniqueFd.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace wyndlark::platform {

namespace {

QString file(const QString& root) {
    return (root.isEmpty() ? platform::root() : root) + QStringLiteral("/sim/opened-urls.txt");
}

} // namespace

bool OpenedURLs::open(const QUrl& url, const QString& root) {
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
