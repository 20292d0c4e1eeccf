#pragma once

#include "app/ui/settings/network/NetworkProbes.h"
#include "runtime/Completion.h"
#include "runtime/ManualClock.h"

#include <QCoreApplication>
#include <QStringList>
#include <atomic>
#include <memory>

namespace wyndlark::testkit {

// The network section's machine for tests: a manual clock, a metered flag, Location Services on
// or off, and a keychain of known Wi-Fi passwords whose answer the test gives when it likes
// (`known`). Made before, and so outliving, what it is given to.
struct FakeNetworkProbes {
    FakeNetworkProbes() = default;
    FakeNetworkProbes(const FakeNetworkProbes&) = delete;
    FakeNetworkProbes& operator=(const FakeNetworkProbes&) = delete;
    // A wait on the clock that its owner cancelled as it went ends from the event loop and still
    // cancels its timer: that happens now, while the clock is there.
    ~FakeNetworkProbes() { QCoreApplication::processEvents(); }

    struct Shared {
        bool metered = false;
        int meteredQueries = 0;
        std::atomic<bool> servicesOn = true;
        std::atomic<int> servicesQueries = 0;
        QStringList knownAsked;
        runtime::Completion<std::optional<QString>> known;
    };

    [[nodiscard]] ui::NetworkProbes probes() {
        return ui::NetworkProbes{
            &clock,
            [shared = shared]() -> QCoro::Task<bool> {
                ++shared->meteredQueries;
                const bool metered = shared->metered;
                co_return metered;
            },
            [shared = shared] {
                ++shared->servicesQueries;
                return shared->servicesOn.load();
            },
            [shared = shared](QString ssid) -> QCoro::Task<std::optional<QString>> {
                shared->knownAsked << ssid;
                // The completion of the moment: a test may give a new one for the next fill.
                const runtime::Completion<std::optional<QString>> known = shared->known;
                auto waiting = known.wait();
                std::optional<QString> found = co_await waiting;
                co_return found;
            },
        };
    }

    runtime::ManualClock clock;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};

} // namespace wyndlark::testkit
