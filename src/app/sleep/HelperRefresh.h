#pragma once

#include "app/sleep/HelperTransport.h"
#include "app/sleep/LoginItemServicing.h"
#include "runtime/OneOf.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>

namespace wyndlark {

// At launch, renews the helper daemon's registration when the daemon runs an older interface than
// the one this bundle carries, so that the system starts the bundle's own daemon.
struct HelperRefresh {
    // The registration was renewed; the status read right after.
    struct Renewed {
        LoginItemStatus status;
        bool operator==(const Renewed&) const = default;
    };
    // Renewing failed; the error's description.
    struct Failed {
        QString error;
        bool operator==(const Failed&) const = default;
    };
    // Nothing to do.
    struct Unchanged {
        bool operator==(const Unchanged&) const = default;
    };
    // The daemon did not answer the version check.
    struct Unreachable {
        bool operator==(const Unreachable&) const = default;
    };
    class Outcome : public runtime::OneOf<Renewed, Failed, Unchanged, Unreachable> {
    public:
        using OneOf::OneOf;
    };

    // Leaves a daemon alone that is not enabled or does not answer; compares the version it
    // answers with `bundled` and, when they differ, unregisters and registers it again. Main
    // thread; suspends only for the version check. `service` and `transport` are borrowed and
    // must outlive the task.
    [[nodiscard]] static QCoro::Task<Outcome>
    run(const LoginItemServicing& service, const HelperTransport& transport, std::int64_t bundled);
};

} // namespace wyndlark
