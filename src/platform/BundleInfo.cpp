/*
 * Reads a bundle's Info.plist into a property-list dictionary and picks string values from it.
 * read opens the file, checks it, reads at most kMaxFileSize bytes and parses them, giving absent
 * at any step that fails.
 */
#include "platform/BundleInfo.h"

#include "platform/PropertyListSerialization.h"
#include "runtime/posix/ReadFile.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>

namespace wyndlark::platform {

namespace {

// An information dictionary is a few kilobytes.
constexpr qint64 kMaxFileSize = 1024 * 1024;

} // namespace

QString BundleInfo::file(const QString& bundle) {
    return bundle + QStringLiteral("/Contents/Info.plist");
}

std::optional<PropertyListValue::Dictionary> BundleInfo::read(const QString& bundle) {
    // Never waits on a FIFO put in the file's place.
    const auto fd = runtime::posix::openForReading(QFile::encodeName(file(bundle)), O_NONBLOCK);
    struct stat status {};
    // The type is checked on the open descriptor itself, so a directory, FIFO or device found at
    // the path is turned away.
    if (!fd || ::fstat(fd->get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    const auto bytes = runtime::posix::readToEnd(fd->get(), kMaxFileSize);
    if (!bytes) {
        return std::nullopt;
    }
    const auto list = PropertyListSerialization::propertyList(*bytes);
    // A parsed list whose top value is not a dictionary also gives absent.
    const auto* entries = list ? list->as<PropertyListValue::Dictionary>() : nullptr;
    if (entries == nullptr) {
        return std::nullopt;
    }
    return *entries;
}

QString BundleInfo::string(const PropertyListValue::Dictionary& info, const QString& key) {
    const auto found = info.find(key);
    const QString* text = found == info.end() ? nullptr : found->second.as<QString>();
    return text == nullptr ? QString() : *text;
}

} // namespace wyndlark::platform
