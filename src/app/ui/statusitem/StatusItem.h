#pragma once

#include "app/ui/statusitem/IslandParts.h"
#include "runtime/Clock.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace wyndlark {
class SessionManager;
class StatusSource;
class UpdateCoordinator;
} // namespace wyndlark

namespace wyndlark::ui {

class IslandPeers;
class Screens;
class StatusItemController;
class StatusItemWindow;
class StatusStripView;

// The menu-bar status item as the application shows it: the controller, the strip it draws and
// the window standing in for the item, placed from the primary screen's right edge and kept there
// as screens change; it hides while the notch island stands for it. `island` gives the panel, its
// source and the settings; the item adds the screens, the window list, the island's peers and
// itself. Main thread only.
class StatusItem final : public QObject {
    Q_OBJECT

public:
    // The island's parts the application gives; the item adds what it knows of itself. Its
    // `showSettings` is also the menu's Settings command.
    StatusItem(SessionManager& manager, StatusSource& status, UpdateCoordinator& updates,
               IslandParts island, QObject* parent = nullptr);
    ~StatusItem() override;

    [[nodiscard]] StatusItemController& controller() { return *m_controller; }

private:
    void place();
    // Logs where the item stands and whether it shows, under `label`.
    void logFrames(const QString& label);
    [[nodiscard]] std::optional<Screen> itemScreen() const;

    SessionManager& m_manager;
    std::unique_ptr<Screens> m_screens;
    // The session's island peers, made with the island.
    std::unique_ptr<IslandPeers> m_peers;
    std::unique_ptr<StatusItemWindow> m_window;
    std::unique_ptr<StatusItemController> m_controller;
    StatusStripView* m_strip = nullptr;
    double m_length = 0;
    std::optional<runtime::TimerId> m_laterLog;
};

} // namespace wyndlark::ui
