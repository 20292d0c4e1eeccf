#include "platform/TrustStore.h"

#include "platform/PlatformRoot.h"

#include <QDir>
#include <QFile>

namespace wyndlark::platform {

namespace {

// No certificate file of a trust store comes near this; a larger one is skipped unread.
constexpr qint64 kMaxFileSize = 1024 * 1024;

} // namespace

QList<QSslCertificate> TrustStore::anchors(const QString& root) {
    const QDir folder((root.isEmpty() ? platform::root() : root) + QString::fromLatin1(kFolder));
    QList<QSslCertificate> found;
    const QStringList names = folder.entryList({QStringLiteral("*.pem"), QStringLiteral("*.crt")},
                                               QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        if (file.size() > kMaxFileSize || !file.open(QIODevice::ReadOnly)) {
            continue;
        }
        found += QSslCertificate::fromData(file.read(kMaxFileSize), QSsl::Pem);
    }
    return found;
}

} // namespace wyndlark::platform
