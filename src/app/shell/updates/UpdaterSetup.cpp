/*
 * Decides whether the updater may run by checking the bundle's path and then two entries of the
 * information dictionary, returning false at the first check that does not hold.
 */
#include "app/shell/updates/UpdaterSetup.h"

#include "platform/SoftwareUpdateController.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace wyndlark {

namespace {

// Yields the value only when the key exists and holds a string; a missing key or a value of
// another type gives null.
const QString* stringFor(const platform::PropertyListValue::Dictionary& info, const char* key) {
    const auto found = info.find(QString::fromLatin1(key));
    return found == info.end() ? nullptr : found->second.as<QString>();
}

} // namespace

bool UpdaterSetup::isConfigured(const platform::PropertyListValue::Dictionary& info,
                                const QString& bundlePath) {
    // cleanPath drops a trailing separator first, so a path such as "Foo.app/" still has the
    // suffix "app".
    if (QFileInfo(QDir::cleanPath(bundlePath)).suffix() != u"app") {
        return false;
    }
    const QString* feed = stringFor(info, platform::SoftwareUpdateController::kFeedURLKey);
    if (feed == nullptr) {
        return false;
    }
    // StrictMode makes a malformed address invalid instead of having it repaired.
    const QUrl url(*feed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https") {
        return false;
    }
    const QString* key = stringFor(info, platform::SoftwareUpdateController::kPublicKeyKey);
    return key != nullptr && !key->isEmpty();
}

} // namespace wyndlark
