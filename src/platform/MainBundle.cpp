#include "platform/MainBundle.h"

#include "platform/PropertyListSerialization.h"
#include "runtime/posix/ReadFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>

namespace wyndlark::platform {

namespace {

constexpr QLatin1StringView kInBundle("/Contents/MacOS");
// Far above any real information dictionary.
constexpr qint64 kInfoLimit = 1 << 20;

} // namespace

QString MainBundle::path() {
    return pathFor(executablePath());
}

QString MainBundle::pathFor(const QString& executable) {
    const QString folder = QFileInfo(executable).absolutePath();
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
    if (!folder.endsWith(kInBundle)) {
        return std::nullopt;
    }
    // Only a regular file of sensible size: a FIFO or a device put in its place must not hold up
    // whoever asks.
    const auto fd =
        runtime::posix::openForReading(QFile::encodeName(folder.chopped(kInBundle.size()) +
                                                         QStringLiteral("/Contents/Info.plist")),
                                       O_NONBLOCK);
    struct stat info {};
    if (!fd || ::fstat(fd->get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    const auto bytes = runtime::posix::readToEnd(fd->get(), kInfoLimit);
    if (!bytes) {
        return std::nullopt;
    }
    const auto list = PropertyListSerialization::propertyList(*bytes);
    if (!list) {
        return std::nullopt;
    }
    const auto* dictionary = list->as<PropertyListValue::Dictionary>();
    if (dictionary == nullptr) {
        return std::nullopt;
    }
    return *dictionary;
}

std::optional<QString> MainBundle::bundleIdentifier() {
    const auto info = infoDictionary();
    if (!info) {
        return std::nullopt;
    }
    const auto found = info->find(QStringLiteral("CFBundleIdentifier"));
    if (found == info->end()) {
        return std::nullopt;
    }
    const QString* identifier = found->second.as<QString>();
    if (identifier == nullptr || identifier->isEmpty()) {
        return std::nullopt;
    }
    return *identifier;
}

} // namespace wyndlark::platform
