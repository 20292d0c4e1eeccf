#pragma once

#include "app/sleep/LoginItemServicing.h"
#include "runtime/OneOf.h"

#include <QString>

namespace wyndlark {

// Registers the helper daemon at launch when the application runs from an Applications folder,
// so that a copy run from a disk image, Downloads or a build folder never installs it.
struct HelperAutoRegister {
    // Registration was attempted or already in place; the status read afterwards.
    struct Registered {
        LoginItemStatus status;
        bool operator==(const Registered&) const = default;
    };
    // Registering failed; the error's description.
    struct Failed {
        QString error;
        bool operator==(const Failed&) const = default;
    };
    struct AlreadyEnabled {
        bool operator==(const AlreadyEnabled&) const = default;
    };
    struct NotInApplications {
        bool operator==(const NotInApplications&) const = default;
    };
    struct AwaitingApproval {
        bool operator==(const AwaitingApproval&) const = default;
    };
    class Outcome : public runtime::OneOf<Registered, Failed, AlreadyEnabled, NotInApplications,
                                          AwaitingApproval> {
    public:
        using OneOf::OneOf;
    };

    // Blocks for as long as the service management takes. Logs what it did.
    [[nodiscard]] static Outcome run(const LoginItemServicing& service, const QString& bundlePath);

    // Whether `bundlePath`, standardised (a leading ~ expanded, "." and ".." and doubled
    // separators removed), lies under /Applications/ or under <home>/Applications/. The folders
    // themselves do not count.
    [[nodiscard]] static bool isInstalled(const QString& bundlePath, const QString& home);
};

} // namespace wyndlark
