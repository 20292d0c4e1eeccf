/*
 * Reads the running application's marketing version and build number from the main bundle's
 * information dictionary and turns them into one display label. A key that is missing, is not a
 * string, or holds an empty string counts as absent.
 */
#include "app/shell/bundle/AppBuild.h"

#include "platform/MainBundle.h"

namespace wyndlark {

namespace {

// A value of any other property-list type is treated the same as a missing key.
std::optional<QString> nonEmpty(const platform::PropertyListValue::Dictionary& info,
                                const QString& key) {
    const auto found = info.find(key);
    if (found == info.end()) {
        return std::nullopt;
    }
    const QString* text = found->second.as<QString>();
    if (text == nullptr || text->isEmpty()) {
        return std::nullopt;
    }
    return *text;
}

} // namespace

const AppBuild& AppBuild::current() {
    // Never destroyed: a worker may still read it while the process ends.
    static const auto* running = new AppBuild(from(platform::MainBundle::infoDictionary()));
    return *running;
}

AppBuild AppBuild::from(const std::optional<platform::PropertyListValue::Dictionary>& info) {
    const platform::PropertyListValue::Dictionary dictionary =
        info.value_or(platform::PropertyListValue::Dictionary{});
    return AppBuild{nonEmpty(dictionary, QStringLiteral("CFBundleShortVersionString")),
                    nonEmpty(dictionary, QStringLiteral("CFBundleVersion"))};
}

// Examples: version "2.1" with build "37" gives "2.1 (37)", and "2.1" with no build gives "2.1". A
// build without a version still yields the no-version text.
QString AppBuild::label() const {
    if (!version) {
        return QStringLiteral("no version: this build has no Info.plist");
    }
    if (build) {
        return *version + QStringLiteral(" (") + *build + u')';
    }
    return *version;
}

} // namespace wyndlark
