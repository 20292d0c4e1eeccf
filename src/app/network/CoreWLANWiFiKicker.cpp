/*
 * Power-cycles Wi-Fi. setPower does one blocking power change on a worker thread. kick chains
 * three steps: off, a cancellable wait of kOffTime on the injected clock, then on.
 */
#include "app/network/CoreWLANWiFiKicker.h"

#include "platform/PlatformRoot.h"
#include "platform/WiFiClient.h"
#include "runtime/Sleep.h"
#include "runtime/Spawn.h"

namespace wyndlark {

namespace {

QCoro::Task<WiFiKicking::Result> setPower(QString interfaceName, QString root, bool on) {
    auto work = runtime::offMainThread([=]() -> WiFiKicking::Result {
        const auto wifi = platform::WiFiClient::interfaceWithName(interfaceName, root);
        if (!wifi) {
            return std::unexpected(HotspotJoinError::missingInterface(interfaceName));
        }
        if (const auto powered = wifi->setPower(on); !powered) {
            return std::unexpected(powered.error());
        }
        return {};
    });
    co_return co_await work;
}

} // namespace

QCoro::Task<WiFiKicking::Result> CoreWLANWiFiKicker::kick(QString interfaceName,
                                                          runtime::CancellationToken cancel) {
    // Nothing of this object is touched after the first wait.
    runtime::Clock& clock = m_clock;
    // The clock and root are taken before the first suspension, so later steps do not reach into
    // this object.
    const QString root = platform::root();
    auto off = setPower(interfaceName, root, false);
    if (auto turnedOff = co_await off; !turnedOff) {
        // If turning Wi-Fi off fails, nothing has changed, so no power-on is attempted.
        co_return turnedOff;
    }
    auto wait = runtime::sleep(clock, kOffTime, cancel);
    const bool waited = co_await wait;
    // Runs whether the wait completed or was cancelled, so Wi-Fi is turned back on either way.
    auto on = setPower(interfaceName, root, true);
    if (auto turnedOn = co_await on; !turnedOn) {
        // A failure to turn Wi-Fi back on is reported ahead of a cancellation.
        co_return turnedOn;
    }
    if (!waited) {
        co_return std::unexpected(WiFiCycleCancelled{});
    }
    co_return Result{};
}

} // namespace wyndlark
