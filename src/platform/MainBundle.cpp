#include "platform/MainBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace wyndlark::platform {

QString MainBundle::path() {
    return pathFor(QCoreApplication::applicationFilePath());
}

QString MainBundle::pathFor(const QString& executable) {
    const QString folder = QFileInfo(executable).absolutePath();
    constexpr QLatin1StringView inBundle("/Contents/MacOS");
    if (folder.endsWith(inBundle)) {
        const QString bundle = folder.chopped(inBundle.size());
        if (bundle.endsWith(QStringLiteral(".app"))) {
            return bundle;
        }
    }
    return folder;
}

} // namespace wyndlark::platform
