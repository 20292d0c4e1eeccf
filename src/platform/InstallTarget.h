#pragma once

#include "platform/CodeSignature.h"

#include <QString>
#include <expected>
#include <optional>

namespace wyndlark::platform {

// The application bundle an update would replace, judged before any byte of the update is
// copied: the installer refuses what fails here, and the update framework asks the same before it
// asks the application to quit, so that the application never quits for an install that will be
// refused. Any thread.
class InstallTarget {
public:
    InstallTarget() = delete;

    // The bundle's resolved path; fails with "<bundle> is not an application bundle" for a link
    // (never followed), a missing path, a name without ".app" or a bundle without an information
    // dictionary.
    [[nodiscard]] static std::expected<QString, QString> resolve(const QString& bundle);
    // Why updates may not replace the resolved bundle at `resolved`: it lies outside
    // WYNDLARK_HOME, the user's Applications folder and the platform `root`.
    [[nodiscard]] static std::optional<QString> placeRefusal(const QString& resolved,
                                                             const QString& root);
    // The signature of the application in place; fails with "the application in place is not
    // signed" when it has none that reads.
    [[nodiscard]] static std::expected<CodeSignature, QString> signature(const QString& bundle);
    // The first of the three above that refuses `bundle`, in that order.
    [[nodiscard]] static std::optional<QString> refusal(const QString& bundle, const QString& root);
};

} // namespace wyndlark::platform
