/*
 * Compares the interface version reported by an enabled daemon with the bundled one, and renews
 * the registration by unregistering and then registering again only when they differ.
 */
#include "app/sleep/HelperRefresh.h"

#include "runtime/Log.h"

namespace wyndlark {

QCoro::Task<HelperRefresh::Outcome> HelperRefresh::run(const LoginItemServicing& service,
                                                       const HelperTransport& transport,
                                                       std::int64_t bundled) {
    if (!service.status().is<LoginItemStatus::Enabled>()) {
        co_return Unchanged{};
    }
    // A daemon that does not answer is no reason to register it again.
    auto pinged = transport.ping();
    const auto version = co_await pinged;
    if (!version) {
        co_return Unreachable{};
    }
    // Any difference leads to renewal, a newer daemon as well as an older one.
    if (*version == bundled) {
        co_return Unchanged{};
    }
    Log::info(QStringLiteral("helper: it runs interface ") + QString::number(*version) +
              QStringLiteral(" and the bundle has ") + QString::number(bundled) +
              QStringLiteral("; renewing its registration"));
    auto renewed = service.unregister();
    // If unregistering fails, registering is not tried. The error of whichever step failed is
    // logged and returned.
    if (renewed) {
        renewed = service.registerService();
    }
    if (!renewed) {
        const QString description = renewed.error().description();
        Log::error(QStringLiteral("helper: renewing the registration failed: ") + description);
        co_return Failed{description};
    }
    // The status is read again after the new registration rather than taken from before it.
    co_return Renewed{service.status()};
}

} // namespace wyndlark
