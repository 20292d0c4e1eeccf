#include "app/ui/views/LiveShellViews.h"

#include "app/shell/hub/ServiceHub.h"
#include "app/shell/setup/SetupAssistant.h"
#include "app/shell/setup/SetupLogic.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/settings/SettingsForm.h"
#include "app/ui/settings/SettingsHub.h"
#include "app/ui/settings/SettingsWindow.h"
#include "app/ui/setup/SetupAssistantView.h"
#include "app/ui/statusitem/StatusItem.h"
#include "app/ui/statusitem/StatusItemController.h"
#include "app/ui/views/PanelPlaceholder.h"
#include "app/ui/views/SessionPanelSource.h"

namespace wyndlark::ui {

namespace {

// The settings' actions on the application's service hub.
class HubActions final : public SettingsHub {
public:
    explicit HubActions(ServiceHub& hub)
        : m_hub(hub) {}
    void powerChanged() override { m_hub.powerChanged(); }
    void agentModeChanged() override { m_hub.agentModeChanged(); }

private:
    ServiceHub& m_hub;
};

} // namespace

LiveShellViews::LiveShellViews() = default;
LiveShellViews::~LiveShellViews() = default;

ShellViewSet LiveShellViews::make(const ShellViewInputs& inputs) {
    m_hub = std::make_unique<HubActions>(inputs.hub);
    ShellViewSet views;
    // The island's source reads the strip's model, which comes with the item: the island is
    // made later, once the item exists.
    auto item = std::make_shared<StatusItem*>(nullptr);
    IslandParts island;
    island.makeSource = [&manager = inputs.manager, &status = inputs.status,
                         location = &inputs.location, item]() -> std::unique_ptr<PanelSource> {
        return std::make_unique<SessionPanelSource>(manager, (*item)->controller().model(), status,
                                                    location);
    };
    island.makePanel = [](PanelSource& source, PanelActions actions) -> QWidget* {
        return new PanelPlaceholder(source, std::move(actions));
    };
    island.showSettings = inputs.showSettings;
    auto statusItem = std::make_unique<StatusItem>(inputs.manager, inputs.updates, island);
    *item = statusItem.get();
    StatusItemController& controller = statusItem->controller();
    controller.setNeedsSetup(
        [&setup = inputs.setup] { return !SetupLogic::isComplete(setup.inputs()); });
    controller.setOpenSetup(inputs.showSetup);
    controller.setUsesPanel(true);
    views.statusItem = std::move(statusItem);
    SettingsFormInputs form{inputs.manager, inputs.configFile, inputs.loginItem, m_hub.get()};
    views.settingsWindow =
        std::make_unique<SettingsWindow>(QStringLiteral("Wyndlark Settings"), [form]() mutable {
            // Reduce Motion as it is now, when the form is built.
            form.reduceMotion = LookEnvironment::system().look().reduceMotion;
            return std::make_unique<SettingsForm>(form);
        });
    SetupAssistant* assistant = &inputs.setup;
    std::function<void()> finish = inputs.finishSetup;
    views.setupWindow =
        std::make_unique<SettingsWindow>(QStringLiteral("Wyndlark setup"), [assistant, finish] {
            return std::make_unique<SetupAssistantView>(*assistant, finish);
        });
    return views;
}

} // namespace wyndlark::ui
