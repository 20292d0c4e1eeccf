#pragma once

#include "app/session/SessionServicing.h"

#include <functional>

namespace wyndlark::testkit {

// Counts the starts and stops of the per-session services. `during` runs inside each call.
class FakeServiceHub final : public SessionServicing {
public:
    int starts = 0;
    int stops = 0;
    SessionManager* startedFor = nullptr;
    std::function<void()> during;

    void start(SessionManager& manager) override {
        if (during) {
            during();
        }
        ++starts;
        startedFor = &manager;
    }
    void stop() override {
        if (during) {
            during();
        }
        ++stops;
    }
};

} // namespace wyndlark::testkit
