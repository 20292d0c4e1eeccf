#pragma once

#include "app/shell/updates/UpdateCoordinator.h"
#include "platform/ApplicationEvents.h"
#include "runtime/ManualClock.h"
#include "support/FakeUpdater.h"

#include <memory>

namespace wyndlark::testkit {

// An update coordinator brought to a screen the way the application gets there: an update
// installing, an update waiting for the session's end, or a build below the required one that
// cannot update itself. Its policy requests answer at once.
class StagedUpdates {
public:
    explicit StagedUpdates(UpdateRules::Screen screen);
    ~StagedUpdates();

    [[nodiscard]] UpdateCoordinator& coordinator() const { return *m_coordinator; }

private:
    runtime::ManualClock m_clock;
    FakeUpdater m_updater;
    platform::ApplicationEvents m_events;
    std::unique_ptr<UpdateCoordinator> m_coordinator;
};

} // namespace wyndlark::testkit
