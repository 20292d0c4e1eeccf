#pragma once

#include <functional>
#include <memory>

namespace wyndlark {

// Watches the Wi-Fi path: once started, reports whether it is satisfied once, soon after the
// start, and again on every change, on the main thread, until cancelled.
class WiFiPathMonitoring {
public:
    // Makes a monitor that reports to `onUpdate`; it does not report before it is started.
    using Factory =
        std::function<std::unique_ptr<WiFiPathMonitoring>(std::function<void(bool satisfied)>)>;

    virtual ~WiFiPathMonitoring() = default;
    virtual void start() = 0;
    virtual void cancel() = 0;

    // The system's Wi-Fi path monitor.
    [[nodiscard]] static Factory live();
};

} // namespace wyndlark
