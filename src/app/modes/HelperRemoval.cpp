#include "app/modes/HelperRemoval.h"

#include "runtime/Log.h"

namespace wyndlark {

QCoro::Task<HelperRemoval::Outcome> HelperRemoval::run(const HelperTransport& transport,
                                                       const HelperRegistration& registration,
                                                       bool requireRevert) {
    switch (registration.status().kind()) {
    case LoginItemStatus::Kind::enabled: {
        auto reverting = transport.revertHeld();
        const auto reverted = co_await std::move(reverting);
        if (reverted && reverted->status != 0) {
            co_return Outcome::revertRefused(reverted->message);
        }
        if (!reverted) {
            if (requireRevert) {
                co_return Outcome::unreachable(reverted.error().reason);
            }
            Log::error(QStringLiteral("helper removal: ") + reverted.error().description() +
                       QStringLiteral("; unregistering anyway"));
        }
        break;
    }
    case LoginItemStatus::Kind::requiresApproval:
        break;
    case LoginItemStatus::Kind::notRegistered:
    case LoginItemStatus::Kind::notFound:
    case LoginItemStatus::Kind::unknown:
        co_return Outcome::notRegistered();
    }
    if (auto unregistered = registration.unregister(); !unregistered) {
        co_return Outcome::unregisterFailed(unregistered.error().description());
    }
    co_return Outcome::removed();
}

} // namespace wyndlark
