/*
 * Finds the running executable's bundle folder and reads its Info.plist through BundleInfo; each
 * lookup starts from QCoreApplication's executable path, and the *For variants take that path as a
 * parameter instead.
 */
#include "platform/MainBundle.h"

#include "platform/BundleInfo.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace wyndlark::platform {

namespace {

constexpr QLatin1StringView kInBundle("/Contents/MacOS");

} // namespace

QString MainBundle::path() {
    return pathFor(executablePath());
}

QString MainBundle::pathFor(const QString& executable) {
    const QString folder = QFileInfo(executable).absolutePath();
    // Example: "/Apps/Tool.app/Contents/MacOS/tool" gives "/Apps/Tool.app";
    // "/opt/x/Contents/MacOS/tool" lacks ".app" and gives "/opt/x/Contents/MacOS".
    if (folder.endsWith(kInBundle)) {
        const QString bundle = folder.chopped(kInBundle.size());
        if (bundle.endsWith(QStringLiteral(".app"))) {
            return bundle;
        }
    }
    return folder;
}

QString MainBundle::executablePath() {
    return QCoreApplication::applicationFilePath();
}

std::optional<PropertyListValue::Dictionary> MainBundle::infoDictionary() {
    return infoDictionaryFor(executablePath());
}

std::optional<PropertyListValue::Dictionary>
MainBundle::infoDictionaryFor(const QString& executable) {
    const QString folder = QFileInfo(executable).absolutePath();
    // Unlike pathFor, no ".app" suffix is required: any folder ending in Contents/MacOS has the
    // folder above Contents passed to BundleInfo::read.
    if (!folder.endsWith(kInBundle)) {
        return std::nullopt;
    }
    return BundleInfo::read(folder.chopped(kInBundle.size()));
}

std::optional<QString> MainBundle::bundleIdentifier() {
    const auto info = infoDictionary();
    if (!info) {
        return std::nullopt;
    }
    const QString identifier = BundleInfo::string(*info, QStringLiteral("CFBundleIdentifier"));
    if (identifier.isEmpty()) {
        return std::nullopt;
    }
    return identifier;
}

} // namespace wyndlark::platform
