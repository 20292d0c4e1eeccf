#pragma once

#include "app/ui/island/IslandModel.h"
#include "app/ui/island/ListedWindow.h"
#include "app/ui/island/NotchGeometry.h"
#include "app/ui/screens/Screen.h"
#include "app/ui/screens/ScreenSpace.h"
#include "runtime/Clock.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wyndlark::ui {

class IslandBubble;
class IslandCoordinator;
class IslandPanel;
class IslandView;
class PanelSource;

// The island's window: places it under a screen's notch, sizes it for each mode (growing before
// the view's animation, shrinking 0.55 s after it), changes modes on request, shares the notch
// with the other processes through the coordinator, lets the pointer through a closed island
// that does not lead, and reports pointer, click and role changes to its owner, the status item.
// Geometry stays in global screen coordinates (y up) and is converted to Qt's once, at the
// window. Main thread only.
class IslandWindow final : public QObject {
    Q_OBJECT

public:
    using Mode = IslandModel::Mode;

    // The exact frame and the release of the hosted panel follow a change of mode after this.
    static constexpr runtime::Seconds kSettle{0.55};
    // How often a closed follower looks again at its bubble's room and its role.
    static constexpr runtime::Seconds kRowPeriod{3.0};
    // It may come that much later, with another timer's wake-up.
    static constexpr runtime::Seconds kRowTolerance{1.0};

    // The status items on screen, as the window list gives them.
    using WindowListing = std::function<std::vector<ListedWindow>()>;

    // `coordinator` is borrowed: its owner says hello to the peers before the window exists.
    // `windowList` is read when a follower looks for room for its bubble.
    IslandWindow(PanelSource& source, IslandCoordinator& coordinator, runtime::Clock& clock,
                 WindowListing windowList, std::function<void()> onTap, QObject* parent = nullptr);
    ~IslandWindow() override;

    // Puts the island under the notch of `screen`; `space` converts to Qt's coordinates. The
    // same screen again changes nothing.
    void place(const Screen& screen, const ScreenSpace& space);
    // Opens the status card under the notch; nothing in panel mode.
    void peek();
    // Opens the island around `panel` (taken as a child) and lets it take focus.
    void open(QWidget* panel);
    // Back to the closed pill.
    void close();
    // Sets where the pointer is from `global`, its position now, as if it had just moved there:
    // over the island, over the bubble, or over neither.
    void recheckPointer(const QPoint& global);

    [[nodiscard]] const IslandModel& model() const { return m_model; }
    [[nodiscard]] const std::optional<NotchGeometry>& geometry() const { return m_geometry; }
    [[nodiscard]] IslandCoordinator& coordinator() const { return m_coordinator; }
    [[nodiscard]] bool pointerOnBubble() const { return m_pointerOnBubble; }
    // The window that shows the island.
    [[nodiscard]] IslandPanel& panel() const { return *m_panel; }
    // The follower's bubble, once it has been shown.
    [[nodiscard]] IslandBubble* bubble() const { return m_bubble.get(); }

    void setOnPointerChange(std::function<void(bool)> onPointerChange) {
        m_onPointerChange = std::move(onPointerChange);
    }
    void setOnRoleChange(std::function<void()> onRoleChange) {
        m_onRoleChange = std::move(onRoleChange);
    }
    void setOnSecondaryClick(std::function<void()> onSecondaryClick) {
        m_onSecondaryClick = std::move(onSecondaryClick);
    }
    // Called instead of close() when another process starts presenting while the island is open.
    void setOnYield(std::function<void()> onYield) { m_onYield = std::move(onYield); }

private:
    void coordinationChanged();
    void set(Mode mode);
    void updateFrame(bool growing, std::optional<Mode> mode = std::nullopt);
    void setFrame(const QRectF& frame);
    void scheduleShrink();
    void updateCompact();
    void updateMouse();
    // The window takes the pointer, and shows where there is no compositor, inside the island.
    void updateOutline();
    void updateBubble();
    void scheduleRow();
    void modelChanged();
    void cancel(std::optional<runtime::TimerId>& timer);

    PanelSource& m_source;
    IslandCoordinator& m_coordinator;
    runtime::Clock& m_clock;
    IslandModel m_model;
    WindowListing m_windowList;
    std::unique_ptr<IslandPanel> m_panel;
    std::unique_ptr<IslandBubble> m_bubble;
    IslandView* m_view = nullptr;
    std::optional<NotchGeometry> m_geometry;
    ScreenSpace m_space;
    // The frame last set, in global coordinates.
    QRectF m_frame;
    std::optional<runtime::TimerId> m_shrink;
    std::optional<runtime::TimerId> m_dropPanel;
    std::optional<runtime::TimerId> m_row;
    bool m_modelChangePending = false;
    bool m_pointerOnBubble = false;
    std::function<void()> m_onTap;
    std::function<void(bool)> m_onPointerChange = [](bool) {};
    std::function<void()> m_onRoleChange = [] {};
    std::function<void()> m_onSecondaryClick = [] {};
    std::function<void()> m_onYield;
};

} // namespace wyndlark::ui
