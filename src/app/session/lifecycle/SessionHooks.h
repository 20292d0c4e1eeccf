#pragma once

#include "app/alerts/PhoneAlertKind.h"

#include <functional>

namespace wyndlark {

// What the session's start and end reach beyond the session manager's units: the per-session
// services and the phone alerts, which the manager holds. Each may be absent; absent does nothing.
struct SessionHooks {
    // After a session is published: starts the per-session services.
    std::function<void()> startServices;
    // After the end's restore: stops them.
    std::function<void()> stopServices;
    // Queues a phone alert of that kind.
    std::function<void(PhoneAlertKind)> raiseAlert;

    void callStartServices() const {
        if (startServices) {
            startServices();
        }
    }
    void callStopServices() const {
        if (stopServices) {
            stopServices();
        }
    }
    void callRaiseAlert(PhoneAlertKind kind) const {
        if (raiseAlert) {
            raiseAlert(kind);
        }
    }
};

} // namespace wyndlark
