#pragma once

#include "runtime/Clock.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace wyndlark::ui {

// What the network section asks of the machine besides the hub: its clock, whether the Wi-Fi
// path is metered, whether Location Services are on at all, and the password macOS keeps for a
// network. `live()` for the application; tests give their own.
struct NetworkProbes {
    runtime::Clock* clock = nullptr;
    std::function<QCoro::Task<bool>()> isMetered;
    // Blocking: called on a worker thread, never on the main thread.
    std::function<bool()> locationServicesEnabled;
    std::function<QCoro::Task<std::optional<QString>>(QString ssid)> knownPassword;

    // The machine's, on the live clock; the platform root as it is now.
    [[nodiscard]] static NetworkProbes live();
};

} // namespace wyndlark::ui
