#pragma once

#include "app/ui/settings/SettingsUpdates.h"

namespace wyndlark::testkit {

// The updates as a test sets them, counting what the settings ask of them. A test that changes a
// value emits changed() itself.
class FakeSettingsUpdates final : public ui::SettingsUpdates {
public:
    bool isAvailable() const override { return available; }
    std::optional<QString> pendingVersion() const override { return pending; }
    bool sessionActive() const override { return session; }
    void refresh() override { ++refreshes; }
    bool holdsController() const override { return controller; }
    void checkByUser() override { ++userChecks; }

    bool available = true;
    std::optional<QString> pending;
    bool session = false;
    bool controller = true;
    int refreshes = 0;
    int userChecks = 0;
};

} // namespace wyndlark::testkit
