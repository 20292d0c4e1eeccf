#pragma once

#include "app/shell/views/ShellViews.h"

#include <memory>

namespace wyndlark::ui {

class SettingsHub;
class SettingsUpdates;

// The application's views: the status item with its strip, the settings window over the settings
// form and the setup window over the setup assistant. Lives as long as the views it made. Main
// thread.
class LiveShellViews final : public ShellViews {
public:
    LiveShellViews();
    ~LiveShellViews() override;

    [[nodiscard]] ShellViewSet make(const ShellViewInputs& inputs) override;

private:
    std::unique_ptr<SettingsHub> m_hub;
    std::unique_ptr<SettingsUpdates> m_updates;
};

} // namespace wyndlark::ui
