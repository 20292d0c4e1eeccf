#include "platform/machine/RootLink.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace wyndlark::platform {

namespace {

// Characters that mean nothing to a shell, wherever they stand in its text.
bool isPlain(const QString& path) {
    return std::all_of(path.begin(), path.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'/' || c == u'.' || c == u'_' || c == u'-';
    });
}

} // namespace

RootLink::RootLink(std::unique_ptr<QTemporaryDir> folder, QString path)
    : m_folder(std::move(folder))
    , m_path(std::move(path)) {}

RootLink::~RootLink() {
    // The link first, on its own: the folder's removal must never reach into the machine.
    if (m_folder) {
        QFile::remove(m_path);
    }
}

std::expected<RootLink, QString> RootLink::make(const QString& root) {
    // TMPDIR is outside text too; /tmp is the fallback when its path is not plain.
    const QString temporary = isPlain(QDir::tempPath()) ? QDir::tempPath() : QStringLiteral("/tmp");
    auto folder =
        std::make_unique<QTemporaryDir>(temporary + QStringLiteral("/wyndlark-root-XXXXXX"));
    if (!folder->isValid()) {
        return std::unexpected(QStringLiteral("could not create a folder for a link to the root "
                                              "in ") +
                               temporary + QStringLiteral(": ") + folder->errorString());
    }
    const QString link = folder->filePath(QStringLiteral("root"));
    if (!isPlain(link)) {
        return std::unexpected(link + QStringLiteral(" holds characters a shell would read"));
    }
    if (!QFile::link(QDir(root).absolutePath(), link)) {
        return std::unexpected(QStringLiteral("could not link ") + link + QStringLiteral(" to ") +
                               root);
    }
    return RootLink(std::move(folder), link);
}

} // namespace wyndlark::platform
