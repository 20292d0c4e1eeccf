#pragma once

#include "app/shell/updates/SoftwareUpdating.h"

#include <optional>

namespace wyndlark::testkit {

// An updater whose downloads and cycles the test drives; counts installs (those whose installer
// started, and all attempts) and checks.
class FakeUpdater final : public SoftwareUpdating {
public:
    [[nodiscard]] bool isAvailable() const override { return available; }
    [[nodiscard]] std::optional<QString> readyVersion() const override { return ready; }
    void setEvents(EventHandler handler) override { events = std::move(handler); }
    bool installNow() override {
        if (!ready) {
            return false;
        }
        ++attempts;
        if (refuseInstall) {
            return false;
        }
        ++installs;
        return true;
    }
    void checkInBackground() override { ++checks; }

    // What the updater reports when an update was downloaded, and when a cycle ends.
    void download(const QString& version) {
        ready = version;
        events(UpdateReady{version});
    }
    void finishCycle() { events(UpdateCycleFinished{ready.has_value()}); }

    bool available = true;
    bool refuseInstall = false;
    std::optional<QString> ready;
    EventHandler events;
    int installs = 0;
    int attempts = 0;
    int checks = 0;
};

} // namespace wyndlark::testkit
