#include "app/sleep/HelperRefresh.h"

#include "runtime/Log.h"

namespace wyndlark {

QCoro::Task<HelperRefresh::Outcome>
HelperRefresh::run(std::shared_ptr<const LoginItemServicing> service,
                   std::shared_ptr<const HelperTransport> transport, std::int64_t bundled) {
    if (service->status().kind() != LoginItemStatus::Kind::enabled) {
        co_return Outcome::of(Outcome::Kind::unchanged);
    }
    // A daemon that does not answer is no reason to register it again.
    auto pinged = transport->ping();
    const auto version = co_await pinged;
    if (!version) {
        co_return Outcome::of(Outcome::Kind::unreachable);
    }
    if (*version == bundled) {
        co_return Outcome::of(Outcome::Kind::unchanged);
    }
    Log::info(QStringLiteral("helper: it runs interface ") + QString::number(*version) +
              QStringLiteral(" and the bundle has ") + QString::number(bundled) +
              QStringLiteral("; renewing its registration"));
    auto renewed = service->unregister();
    if (renewed) {
        renewed = service->registerService();
    }
    if (!renewed) {
        const QString description = renewed.error().description();
        Log::error(QStringLiteral("helper: renewing the registration failed: ") + description);
        co_return Outcome::failed(description);
    }
    co_return Outcome::renewed(service->status());
}

} // namespace wyndlark
