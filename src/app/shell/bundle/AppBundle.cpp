#include "app/shell/bundle/AppBundle.h"

#include "platform/MainBundle.h"
#include "wyndlark/BuildConfig.h"

#include <QFileInfo>

namespace wyndlark {

QString AppBundle::ownIdentifier() {
    return platform::MainBundle::bundleIdentifier().value_or(
        QString::fromUtf8(build::kBundleIdentifier));
}

AppBundle AppBundle::main() {
    return AppBundle{platform::MainBundle::bundleIdentifier(), platform::MainBundle::path(),
                     platform::MainBundle::infoDictionary()};
}

bool AppBundle::hasApplicationPath() const {
    // The extension as the system reads it from the path: after the last dot of the last
    // component, compared case-sensitively.
    return identifier.has_value() && QFileInfo(path).suffix() == u"app";
}

bool AppBundle::isApplication() const {
    if (!hasApplicationPath() || !info) {
        return false;
    }
    const auto found = info->find(QStringLiteral("CFBundlePackageType"));
    if (found == info->end()) {
        return false;
    }
    const QString* type = found->second.as<QString>();
    return type != nullptr && *type == u"APPL";
}

} // namespace wyndlark
