#pragma once

#include "app/network/WiFiKicking.h"
#include "runtime/Clock.h"

namespace wyndlark {

// Power-cycles Wi-Fi through the Wi-Fi framework: off, 2 s on the clock, on. A cancelled wait
// still turns Wi-Fi back on before it reports the cancellation, so that a stop never leaves Wi-Fi
// off. Logs nothing; the caller reports.
class CoreWLANWiFiKicker final : public WiFiKicking {
public:
    static constexpr runtime::Seconds kOffTime{2};

    // `clock` must outlive every kick.
    explicit CoreWLANWiFiKicker(runtime::Clock& clock = runtime::Clock::live())
        : m_clock(clock) {}

    [[nodiscard]] QCoro::Task<Result> kick(QString interfaceName,
                                           runtime::CancellationToken cancel) override;

private:
    runtime::Clock& m_clock;
};

// The kicker of a failover that must never touch Wi-Fi: it does nothing.
class NoWiFiKicker final : public WiFiKicking {
public:
    [[nodiscard]] QCoro::Task<Result> kick(QString, runtime::CancellationToken) override {
        co_return Result{};
    }
};

} // namespace wyndlark
