/*
 * Builds the application's views from the shell's inputs: the status item with its island, the
 * settings window and the setup window. HubActions and LiveUpdates adapt the service hub, the
 * updater and the update coordinator to the settings' interfaces. make() keeps both adapters in
 * members, so the raw pointers handed to the island's source and to the settings form stay valid
 * while this object lives. The island's source is built later, through a shared slot that make()
 * fills once the status item exists.
 */
#include "app/ui/views/LiveShellViews.h"

#include "app/shell/hub/ServiceHub.h"
#include "app/shell/setup/SetupAssistant.h"
#include "app/shell/setup/SetupLogic.h"
#include "app/shell/updates/AppUpdater.h"
#include "app/shell/updates/UpdateCoordinator.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/panel/LivePanelSource.h"
#include "app/ui/panel/PanelView.h"
#include "app/ui/settings/SettingsForm.h"
#include "app/ui/settings/SettingsHub.h"
#include "app/ui/settings/SettingsUpdates.h"
#include "app/ui/settings/SettingsWindow.h"
#include "app/ui/setup/SetupAssistantView.h"
#include "app/ui/statusitem/StatusItem.h"
#include "app/ui/statusitem/StatusItemController.h"

namespace wyndlark::ui {

namespace {

// The settings' actions on the application's service hub.
class HubActions final : public SettingsHub {
public:
    // Holds the hub by reference, and each override forwards its call to the hub unchanged.
    explicit HubActions(ServiceHub& hub)
        : m_hub(hub) {}
    void powerChanged() override { m_hub.powerChanged(); }
    void agentModeChanged() override { m_hub.agentModeChanged(); }
    SystemStatus& status() override { return m_hub.status(); }
    QCoro::Task<std::optional<QString>> currentSSID() override { return m_hub.currentSSID(); }
    void hotspotPasswordChanged(const HotspotPasswordChange& change,
                                const QString& configuredSSID) override {
        m_hub.hotspotPasswordChanged(change, configuredSSID);
    }

private:
    ServiceHub& m_hub;
};

// The settings' view of the updater and the update coordinator.
class LiveUpdates final : public SettingsUpdates {
public:
    LiveUpdates(AppUpdater& updater, UpdateCoordinator& coordinator)
        : m_updater(updater)
        , m_coordinator(coordinator) {
        // Any of the three notifications is re-emitted as the single changed() signal.
        connect(&updater, &AppUpdater::isAvailableChanged, this, &SettingsUpdates::changed);
        connect(&updater, &AppUpdater::pendingVersionChanged, this, &SettingsUpdates::changed);
        connect(&coordinator, &UpdateCoordinator::sessionActiveChanged, this,
                &SettingsUpdates::changed);
    }
    bool isAvailable() const override { return m_updater.isAvailable(); }
    std::optional<QString> pendingVersion() const override { return m_updater.pendingVersion(); }
    bool sessionActive() const override { return m_coordinator.sessionActive(); }
    void refresh() override { m_coordinator.refresh(); }
    bool holdsController() const override { return m_updater.holdsController(); }
    void checkByUser() override { m_updater.checkForUpdates(); }

private:
    AppUpdater& m_updater;
    UpdateCoordinator& m_coordinator;
};

} // namespace

LiveShellViews::LiveShellViews() = default;
LiveShellViews::~LiveShellViews() = default;

ShellViewSet LiveShellViews::make(const ShellViewInputs& inputs) {
    // The island's source and the settings form get raw pointers to this adapter, so this object
    // owns it and must outlive them.
    m_hub = std::make_unique<HubActions>(inputs.hub);
    ShellViewSet views;
    // The island's source reads the strip's model, which comes with the item: the island is
    // made later, once the item exists.
    auto item = std::make_shared<StatusItem*>(nullptr);
    IslandParts island;
    // The inputs are captured by reference or address, so they must outlive the island's source.
    // The slot is read only when the lambda runs, so the lambda must not run before the item is
    // stored below.
    island.makeSource = [&manager = inputs.manager, &status = inputs.status,
                         location = &inputs.location, updates = &inputs.updates,
                         &configFile = inputs.configFile, hub = m_hub.get(),
                         item]() -> std::unique_ptr<PanelSource> {
        return std::make_unique<LivePanelSource>(
            manager, status, location, (*item)->controller().model(), updates, configFile, hub);
    };
    island.makePanel = [](PanelSource& source, PanelActions actions) -> QWidget* {
        return PanelView::forIsland(source, std::move(actions));
    };
    island.showSettings = inputs.showSettings;
    auto statusItem =
        std::make_unique<StatusItem>(inputs.manager, inputs.status, inputs.updates, island);
    *item = statusItem.get();
    StatusItemController& controller = statusItem->controller();
    // Setup counts as needed whenever the assistant's inputs are incomplete, and the lambda checks
    // this anew on each call.
    controller.setNeedsSetup(
        [&setup = inputs.setup] { return !SetupLogic::isComplete(setup.inputs()); });
    controller.setOpenSetup(inputs.showSetup);
    controller.setUsesPanel(true);
    views.statusItem = std::move(statusItem);
    // The form takes the inputs' references and the hub pointer; alerts, updates and the
    // open-setup action are added afterwards.
    SettingsFormInputs form{inputs.manager, inputs.configFile, inputs.loginItem,
                            inputs.secrets, inputs.location,   m_hub.get()};
    form.alerts = &inputs.alerts;
    m_updates = std::make_unique<LiveUpdates>(inputs.updater, inputs.updates);
    form.updates = m_updates.get();
    form.openSetup = inputs.showSetup;
    // The builder holds its own copy of the form, and it is mutable so it can stamp Reduce Motion
    // onto that copy before each build.
    views.settingsWindow =
        std::make_unique<SettingsWindow>(QStringLiteral("Wyndlark Settings"), [form]() mutable {
            // Reduce Motion as it is now, when the form is built.
            form.reduceMotion = LookEnvironment::system().look().reduceMotion;
            return std::make_unique<SettingsForm>(form);
        });
    // The setup window's builder holds the assistant's address and a copy of the finish callback,
    // and makes a fresh view each time it is called.
    SetupAssistant* assistant = &inputs.setup;
    std::function<void()> finish = inputs.finishSetup;
    views.setupWindow =
        std::make_unique<SettingsWindow>(QStringLiteral("Wyndlark setup"), [assistant, finish] {
            return std::make_unique<SetupAssistantView>(*assistant, finish);
        });
    return views;
}

} // namespace wyndlark::ui
