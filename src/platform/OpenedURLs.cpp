#include "platform/OpenedURLs.h"

#include "platform/PlatformRoot.h"
#include "platform/StateFile.h"
#include "runtime/posix/ReplaceFile.h"

namespace wyndlark::platform {

namespace {

QString file(const QString& root) {
    return (root.isEmpty() ? platform::root() : root) + QStringLiteral("/sim/opened-urls.txt");
}

} // namespace

bool OpenedURLs::open(const QUrl& url, const QString& root) {
    // Encoded: one location can never become two lines.
    return runtime::posix::appendToFile(file(root), url.toEncoded() + '\n') == 0;
}

std::expected<QStringList, QString> OpenedURLs::all(const QString& root) {
    const auto opened = StateFile::read(file(root));
    if (!opened) {
        return std::unexpected(opened.error());
    }
    return QString::fromUtf8(opened->value_or(QByteArray())).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace wyndlark::platform
