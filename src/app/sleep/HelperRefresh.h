#pragma once

#include "app/sleep/HelperTransport.h"
#include "app/sleep/LoginItemServicing.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <memory>

namespace wyndlark {

// At launch, renews the helper daemon's registration when the daemon runs an older interface than
// the one this bundle carries, so that the system starts the bundle's own daemon.
struct HelperRefresh {
    struct Outcome {
        enum class Kind { renewed, failed, unchanged, unreachable };

        Kind kind;
        // For renewed: the status read right after.
        LoginItemStatus status = LoginItemStatus::notRegistered();
        // For failed: the error's description.
        QString error;

        [[nodiscard]] static Outcome renewed(LoginItemStatus status) {
            return {Kind::renewed, status, {}};
        }
        [[nodiscard]] static Outcome failed(QString error) {
            return {Kind::failed, LoginItemStatus::notRegistered(), std::move(error)};
        }
        [[nodiscard]] static Outcome of(Kind kind) {
            return {kind, LoginItemStatus::notRegistered(), {}};
        }

        bool operator==(const Outcome&) const = default;
    };

    // Leaves a daemon alone that is not enabled or does not answer; compares the version it
    // answers with `bundled` and, when they differ, unregisters and registers it again. Main
    // thread; suspends only for the version check.
    [[nodiscard]] static QCoro::Task<Outcome> run(std::shared_ptr<const LoginItemServicing> service,
                                                  std::shared_ptr<const HelperTransport> transport,
                                                  std::int64_t bundled);
};

} // namespace wyndlark
