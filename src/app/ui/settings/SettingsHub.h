#pragma once

namespace wyndlark::ui {

// What the settings ask of the service hub when a setting must act at once during a session.
// Main thread.
class SettingsHub {
public:
    virtual ~SettingsHub() = default;
    // Low Power Mode on lid close changed: the floor rules run again.
    virtual void powerChanged() = 0;
    // The agent-idle rule changed: the idle watch starts or stops.
    virtual void agentModeChanged() = 0;
};

} // namespace wyndlark::ui
