/*
 * Maps each status number that CodeSigningStatus names to its fixed text. message is a single
 * switch and holds no state.
 */
#include "platform/CodeSigningStatus.h"

namespace wyndlark::platform {

std::optional<QString> CodeSigningStatus::message(std::int32_t status) {
    switch (status) {
    // ok is 0, so a success status has a text too.
    case ok:
        return QStringLiteral("No error.");
    case invalidSymlink:
        return QStringLiteral("invalid destination for symbolic link in bundle");
    case badMainExecutable:
        return QStringLiteral("main executable failed strict validation");
    case codeNotFound:
        return QStringLiteral("code object not found");
    case noSuchCode:
        return QStringLiteral("no such process or code");
    case notSigned:
        return QStringLiteral("code object is not signed at all");
    case signatureFailed:
        return QStringLiteral("invalid signature (code or signature have been modified)");
    case badResource:
        return QStringLiteral("a sealed resource is missing or invalid");
    case requirementInvalid:
        return QStringLiteral("invalid or corrupted code requirement(s)");
    case requirementFailed:
        return QStringLiteral("code failed to satisfy specified code requirement(s)");
    case badObjectFormat:
        return QStringLiteral("the signature of the code object is in an unrecognised format");
    // Any other number, such as a positive one or -67000, gives absent, and the caller gets no
    // text for it from here.
    default:
        return std::nullopt;
    }
}

} // namespace wyndlark::platform
