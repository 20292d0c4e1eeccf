/*
 * Judges the bundle an update would replace in three steps, each of which refuses with a message.
 * It must resolve to a real .app bundle whose information reads, lie under an allowed folder, and
 * carry a readable signature. refusal runs the steps in that order and stops at the first refusal.
 */
#include "platform/InstallTarget.h"

#include "platform/BundleInfo.h"
#include "platform/StaticCode.h"

#include <QDir>
#include <QFileInfo>

namespace wyndlark::platform {

namespace {

// Whether `path` lies inside `folder` (both resolved); an empty folder holds nothing.
bool inside(const QString& path, const QString& folder) {
    if (folder.isEmpty()) {
        return false;
    }
    // The folder is resolved like the bundle, so links on either side compare alike, and a folder
    // that does not exist holds nothing. The trailing '/' keeps /x/Applications2 out of
    // /x/Applications and leaves the folder itself outside.
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    return !resolved.isEmpty() && path.startsWith(resolved + u'/');
}

} // namespace

std::expected<QString, QString> InstallTarget::resolve(const QString& bundle) {
    const QString resolved = QFileInfo(bundle).canonicalFilePath();
    // The link test looks at the given path, because canonicalFilePath follows links.
    if (QFileInfo(bundle).isSymLink() || resolved.isEmpty() ||
        !resolved.endsWith(QStringLiteral(".app")) || !BundleInfo::read(resolved)) {
        return std::unexpected(bundle + QStringLiteral(" is not an application bundle"));
    }
    return resolved;
}

std::optional<QString> InstallTarget::placeRefusal(const QString& resolved, const QString& root) {
    if (inside(resolved, qEnvironmentVariable("WYNDLARK_HOME")) ||
        inside(resolved, QDir::homePath() + QStringLiteral("/Applications")) ||
        inside(resolved, root)) {
        return std::nullopt;
    }
    return resolved + QStringLiteral(" lies outside the folders updates may replace");
}

std::expected<CodeSignature, QString> InstallTarget::signature(const QString& bundle) {
    const auto code = StaticCode::create(bundle);
    // A bundle that cannot be opened as code and one whose signature does not read get the same
    // refusal.
    auto signature =
        code ? code->signature()
             : std::expected<CodeSignature, std::int32_t>(std::unexpected(code.error()));
    if (!signature) {
        return std::unexpected(QStringLiteral("the application in place is not signed"));
    }
    return std::move(*signature);
}

std::optional<QString> InstallTarget::refusal(const QString& bundle, const QString& root) {
    const auto resolved = resolve(bundle);
    if (!resolved) {
        return resolved.error();
    }
    if (auto refused = placeRefusal(*resolved, root)) {
        return refused;
    }
    if (const auto signed_ = signature(*resolved); !signed_) {
        return signed_.error();
    }
    return std::nullopt;
}

} // namespace wyndlark::platform
