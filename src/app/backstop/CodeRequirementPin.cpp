/*
 * Finds the code requirement to pin for a bundle and verifies the bundle against it. When this
 * program runs from a .app bundle, it uses the running code's own requirement, and the bundle must
 * be the one it runs from. Otherwise it uses the bundle's designated requirement. Either way the
 * bundle must pass verify before the requirement is returned.
 */
#include "app/backstop/CodeRequirementPin.h"

#include "platform/MainBundle.h"

#include <QDir>
#include <QFileInfo>

namespace wyndlark {

namespace {

// Only the extension is checked, so any path ending in ".app" counts.
bool isAppBundle(const QString& path) {
    return QFileInfo(path).suffix() == u"app";
}

// A path with its symbolic links resolved, or as it is written when it does not exist.
QString resolved(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

} // namespace

std::expected<QString, CodeRequirement::CheckError>
CodeRequirementPin::requirement(const QString& bundle) const {
    QString requirement;
    if (isAppBundle(platform::MainBundle::path())) {
        auto running = CodeRequirement::running();
        if (!running) {
            return std::unexpected(CodeRequirement::CheckError{running.error()});
        }
        // Both paths are resolved first, so a symbolic link or a trailing slash to the same bundle
        // still matches.
        if (resolved(running->path) != resolved(bundle)) {
            return std::unexpected(CodeRequirement::CheckError{CodeRequirement::VerifyError{
                bundle, running->requirement,
                QStringLiteral("this process runs from ") + running->path +
                    QStringLiteral(", not from that bundle")}});
        }
        requirement = running->requirement;
    } else {
        auto designated = CodeRequirement::designated(bundle);
        if (!designated) {
            return std::unexpected(CodeRequirement::CheckError{designated.error()});
        }
        requirement = *designated;
    }
    if (auto verified = CodeRequirement::verify(bundle, requirement); !verified) {
        return std::unexpected(verified.error());
    }
    return requirement;
}

} // namespace wyndlark
