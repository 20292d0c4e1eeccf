/*
 * Only an enabled daemon is asked to revert what it holds before it is unregistered. A daemon
 * awaiting approval is unregistered at once, and any other status is left untouched.
 */
#include "app/modes/HelperRemoval.h"

#include "runtime/Log.h"

namespace wyndlark {

QCoro::Task<HelperRemoval::Outcome> HelperRemoval::run(const HelperTransport& transport,
                                                       const LoginItemServicing& daemon,
                                                       bool requireRevert) {
    const LoginItemStatus status = daemon.status();
    if (status.is<LoginItemStatus::Enabled>()) {
        auto reverting = transport.revertHeld();
        const auto reverted = co_await reverting;
        // The daemon answered but refused, which differs from getting no answer at all (the empty
        // result below).
        if (reverted && reverted->status != 0) {
            co_return RevertRefused{reverted->message};
        }
        if (!reverted) {
            if (requireRevert) {
                co_return Unreachable{reverted.error().reason};
            }
            Log::error(QStringLiteral("helper removal: ") + reverted.error().description() +
                       QStringLiteral("; unregistering anyway"));
        }
    } else if (!status.is<LoginItemStatus::RequiresApproval>()) {
        // Not registered, not found, or in a state this application does not know.
        co_return NotRegistered{};
    }
    // Reached after a successful or tolerated revert of an enabled daemon, or directly when it
    // awaits approval.
    if (auto unregistered = daemon.unregister(); !unregistered) {
        co_return UnregisterFailed{unregistered.error().description()};
    }
    co_return Removed{};
}

} // namespace wyndlark
