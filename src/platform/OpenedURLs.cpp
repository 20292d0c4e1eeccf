/*
 * Records locations opened with the workspace as lines of a text file and refuses one chosen
 * location: open checks the fault document in the workspace state before appending, and all reads
 * the lines back.
 */
#include "platform/OpenedURLs.h"

#include "platform/PlatformRoot.h"
#include "platform/SimState.h"
#include "platform/StateFile.h"
#include "runtime/posix/ReplaceFile.h"

#include <QJsonObject>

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
        // Clearing the fault removes the document; the result says whether that removal succeeded.
        return workspace(root).remove(kFaultDocument).has_value();
    }
    return workspace(root)
        .write(kFaultDocument,
               QJsonObject{{QStringLiteral("refuse"), QString::fromLatin1(url->toEncoded())}})
        .has_value();
}

bool OpenedURLs::open(const QUrl& url, const QString& root) {
    const auto fault = workspace(root).read(kFaultDocument);
    // A fault document that cannot be read refuses every location; a stored one refuses only the
    // location whose encoded form matches exactly.
    if (!fault || (*fault && (*fault)->value(QStringLiteral("refuse")).toString() ==
                                 QString::fromLatin1(url.toEncoded()))) {
        return false;
    }
    // Encoded: one location can never become two lines.
    return runtime::posix::appendToFile(file(root), url.toEncoded() + '\n') == 0;
}

std::expected<QStringList, QString> OpenedURLs::all(const QString& root) {
    const auto opened = StateFile::read(file(root));
    if (!opened) {
        return std::unexpected(opened.error());
    }
    // No file yields an empty list; empty parts are skipped, so "a\nb\n" gives two entries and no
    // empty third one.
    return QString::fromUtf8(opened->value_or(QByteArray())).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace wyndlark::platform
