#pragma once

#include "app/sleep/LoginItemServicing.h"

#include <QString>

namespace wyndlark {

// Registers the helper daemon at launch when the application runs from an Applications folder,
// so that a copy run from a disk image, Downloads or a build folder never installs it.
struct HelperAutoRegister {
    struct Outcome {
        enum class Kind { registered, failed, alreadyEnabled, notInApplications, awaitingApproval };

        Kind kind;
        // For registered: the status read afterwards.
        LoginItemStatus status = LoginItemStatus::notRegistered();
        // For failed: the error's description.
        QString error;

        [[nodiscard]] static Outcome registered(LoginItemStatus status) {
            return {Kind::registered, status, {}};
        }
        [[nodiscard]] static Outcome failed(QString error) {
            return {Kind::failed, LoginItemStatus::notRegistered(), std::move(error)};
        }
        [[nodiscard]] static Outcome of(Kind kind) {
            return {kind, LoginItemStatus::notRegistered(), {}};
        }

        bool operator==(const Outcome&) const = default;
    };

    // Blocks for as long as the service management takes. Logs what it did.
    [[nodiscard]] static Outcome run(const LoginItemServicing& service, const QString& bundlePath);

    // Whether `bundlePath`, standardised (a leading ~ expanded, "." and ".." and doubled
    // separators removed), lies under /Applications/ or under <home>/Applications/. The folders
    // themselves do not count.
    [[nodiscard]] static bool isInstalled(const QString& bundlePath, const QString& home);

    // The standardised form of a path: a leading "~" or "~/" expanded to the current user's home,
    // "." components and doubled or trailing separators dropped, ".." applied.
    [[nodiscard]] static QString standardizedPath(const QString& path);
};

} // namespace wyndlark
