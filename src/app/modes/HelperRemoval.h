#pragma once

#include "app/sleep/HelperTransport.h"
#include "app/sleep/LoginItemServicing.h"
#include "runtime/OneOf.h"

#include <QCoroTask>
#include <QString>

namespace wyndlark {

// Takes back whatever the helper daemon holds and unregisters it. The "--helper-remove" mode
// runs it without requiring the revert; the settings' removal requires it.
class HelperRemoval {
public:
    // The daemon refused or failed to take back what it holds; it stays registered.
    struct RevertRefused {
        QString message;
        bool operator==(const RevertRefused&) const = default;
    };
    // The daemon gave no answer and the revert was required; it stays registered.
    struct Unreachable {
        QString reason;
        bool operator==(const Unreachable&) const = default;
    };
    // The system refused to unregister it.
    struct UnregisterFailed {
        QString description;
        bool operator==(const UnregisterFailed&) const = default;
    };
    struct Removed {
        bool operator==(const Removed&) const = default;
    };
    struct NotRegistered {
        bool operator==(const NotRegistered&) const = default;
    };
    class Outcome : public runtime::OneOf<RevertRefused, Unreachable, UnregisterFailed, Removed,
                                          NotRegistered> {
    public:
        using OneOf::OneOf;
    };

    HelperRemoval() = delete;

    // A daemon waiting for approval holds nothing and is unregistered without being asked; one
    // that is not registered (or not found, or in a state this application does not know) is
    // left alone. An unreachable daemon is unregistered anyway unless `requireRevert`.
    [[nodiscard]] static QCoro::Task<Outcome>
    run(const HelperTransport& transport, const LoginItemServicing& daemon, bool requireRevert);
};

} // namespace wyndlark
