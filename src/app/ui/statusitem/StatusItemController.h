#pragma once

#include "app/ui/menu/StatusMenu.h"
#include "app/ui/statusitem/IslandParts.h"
#include "app/ui/statusitem/KeyCapture.h"
#include "app/ui/statusitem/StripKey.h"
#include "app/ui/strip/MenuBarModel.h"
#include "app/ui/strip/StatusWidthWriter.h"
#include "runtime/Clock.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace wyndlark {
class ReminderScheduler;
class SessionManager;
class StatusSource;
class UpdateCoordinator;
} // namespace wyndlark

namespace wyndlark::ui {

class IslandWindow;

// The one object behind the menu-bar strip. It owns the strip's model and keeps it in step with
// the session manager; turns a click on the mark into the next step of the strip's phases; opens
// the duration boxes, captures keys while they are open and stages them in and out one by one;
// starts and extends sessions with a projected countdown while a start is in flight, and reopens
// the boxes when a start fails. With `usesPanel` a click opens the panel inside the notch island
// instead: the controller makes the island, tells the island's peers about the session, peeks
// at the status while the pointer rests on the item or the island, and hides the item while the
// island or its bubble stands in for it. Delayed work is cancelled by generation numbers rather
// than withdrawn: a step or completion of an older generation does nothing. Main thread only.
class StatusItemController final : public QObject {
    Q_OBJECT

public:
    struct Collaborators {
        SessionManager& manager;
        runtime::Clock& clock;
        // The end reminder, synced with the session's end; may be null.
        std::unique_ptr<ReminderScheduler> reminder;
        // Makes the capture that gives the boxes the keyboard.
        std::function<std::unique_ptr<KeyCapture>()> makeCapture;
        // Sets the status item's length.
        std::function<void(double)> applyWidth;
        // Read afresh by each operation.
        std::function<bool()> reduceMotion;
        // What the menu shows of the machine; it relaunches browsers.
        StatusSource& status;
        // Shows the settings window.
        std::function<void()> showSettings = {};
        // Asked with a browser's name before it is quit and relaunched; true goes ahead. Without
        // one the user is asked in a warning box.
        std::function<bool(const QString&)> confirmRelaunch = {};
        // Where the menu opens below the item, in screen coordinates; absent without an item.
        std::function<std::optional<QPoint>()> menuPoint = {};
    };

    explicit StatusItemController(Collaborators collaborators, QObject* parent = nullptr);
    ~StatusItemController() override;

    [[nodiscard]] MenuBarModel& model() { return m_model; }
    void setUpdates(UpdateCoordinator* updates) { m_updates = updates; }

    // A click on the mark.
    void iconTapped();
    // A click on the countdown.
    void countdownTapped();
    // Commits the typed duration: Return, or a click on the mark with digits typed.
    void commit();
    // Starts or extends by `duration` seconds.
    void run(EntryMode mode, double duration);
    // Ends the running session for the user: the ring was held.
    void endNow();
    // The strip measured `width`.
    void retargetWidth(double width);

    // Opens the boxes for a start or an extend, and captures the keyboard.
    void expand(EntryMode mode);
    // Closes the boxes without committing; the typed digits stay.
    void collapse();
    // Moves the focus to a box, while entering.
    void focus(DurationField field);
    // Applies one key press; answers whether it was consumed.
    bool handleKey(const StripKey& key);
    // A click somewhere in the application, in the strip's window or not.
    void handleLocalMouse(bool inStrip);

    [[nodiscard]] bool capturing() const { return m_capture != nullptr; }
    [[nodiscard]] double widthTarget() const { return m_widthTarget; }
    [[nodiscard]] int widthTargetChangeCount() const { return m_widthTargetChangeCount; }
    [[nodiscard]] double lastWidth() const { return m_lastWidth; }
    // The island stands in for the item: its length stays as it is.
    void setInNotch(bool inNotch) { m_inNotch = inNotch; }

    // The menu's items, as the panel reads them too.
    [[nodiscard]] static QList<StatusMenu::Item> menuItems(const SessionManager& manager,
                                                           StatusSource& status) {
        return StatusMenu::menuItems(manager, status);
    }
    // Refreshes the status and pops up a fresh menu: below the item, or at the pointer while the
    // island stands in for the item.
    void showMenu();
    // The menu's commands. A payload of another type does nothing.
    void menuOpenSettings();
    void menuQuit();
    void menuRelaunchBrowser(const QVariant& payload);
    void menuStopWaitingForOutput(const QVariant& payload);
    // Quits and relaunches the browser unthrottled once the user agrees.
    void relaunchBrowser(const ThrottledBrowser& browser);
    // Stops waiting to restore the output's volume; returns at once.
    void stopWaitingForOutput(const SavedAudioOutput& output);

    // The next phase for whether a session is active, or absent when the phase stays.
    [[nodiscard]] static std::optional<MenuBarPhase> phaseFor(bool active,
                                                              const MenuBarPhase& current);

    // The panel and the island are made of these, once `usesPanel` is set.
    void setIslandParts(IslandParts parts) { m_parts = std::move(parts); }
    [[nodiscard]] bool usesPanel() const { return m_usesPanel; }
    // True makes the island soon; a click then opens the panel instead of the boxes.
    void setUsesPanel(bool usesPanel);
    // Whether the setup assistant is still incomplete: the panel does not open then.
    void setNeedsSetup(std::function<bool()> needsSetup) { m_needsSetup = std::move(needsSetup); }
    void setOpenSetup(std::function<void()> openSetup) { m_openSetup = std::move(openSetup); }

    // Makes the island on first use and puts it on the item's screen; absent without a screen or
    // without `usesPanel`.
    IslandWindow* ensureIsland();
    // Tells the island's peers whether a session runs, and since when.
    void announceIsland();
    // Opens the panel, or closes it when it is open.
    void togglePanel();
    void closePanel();
    // Closes the peek and withdraws one that is about to show.
    void closePeek();
    // The pointer entered or left the item or the island.
    void setPointerOverItem(bool inside);
    void pointerMoved();
    // Finds where the pointer is now: over the item, the island or its bubble, or none of them.
    // A popup that grabbed the pointer, or a window that opened and took the focus, may have
    // kept the item and the island from hearing it leave.
    void recheckPointer();
    // Hides the item while the island or this application's bubble stands for it, and shows it
    // again when neither does.
    void checkNotch();
    // The screens changed: the island moves and the notch is checked again.
    void screenParametersChanged();
    // This application became active or stopped being so: an open panel closes when another
    // application takes the activation or a click lands elsewhere.
    void applicationActiveChanged(bool active);
    // Asks for the Location permission, or opens its settings when it was denied.
    void allowLocation();
    // What the panel's controls call.
    [[nodiscard]] PanelActions panelActions();

    // Whether the peek may show: the panel is not open, no duration is being typed and no menu of
    // ours is open.
    [[nodiscard]] bool islandAllowed() const;
    [[nodiscard]] bool inNotch() const { return m_inNotch; }
    [[nodiscard]] IslandWindow* island() const { return m_island.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The host widens to a width (never narrows).
    void widthTargetChanged(double width);

private:
    void managerChanged();
    void armPendingTick();
    void tickPending();
    void stopPendingTick();
    void refreshPendingCountdown();
    void reopenAfterFailure(EntryMode mode);
    void typeDigit(int digit);
    void backspace();
    void installMonitors();
    void removeMonitors();
    void stagePills(int target, std::function<void()> completion);
    void retract(std::function<MenuBarPhase()> landing);
    void endFoldIfAny();
    [[nodiscard]] bool reduceMotion() const;
    void after(runtime::Seconds delay, std::function<void()> work);
    // Runs `work` on the main thread once the current event has been dispatched.
    void soon(std::function<void()> work);
    void stopPanelUpkeep();
    void schedulePanelRefresh();
    void cancelPeek();
    void enterNotch();
    void leaveNotch();

    MenuBarModel m_model;
    SessionManager& m_manager;
    StatusSource& m_status;
    std::function<void()> m_showSettings;
    std::function<bool(const QString&)> m_confirmRelaunch;
    std::function<std::optional<QPoint>()> m_menuPoint;
    runtime::Clock& m_clock;
    std::unique_ptr<ReminderScheduler> m_reminder;
    std::function<std::unique_ptr<KeyCapture>()> m_makeCapture;
    std::function<bool()> m_reduceMotion;
    UpdateCoordinator* m_updates = nullptr;
    StatusWidthWriter m_widthWriter;
    std::unique_ptr<KeyCapture> m_capture;
    std::optional<runtime::TimerId> m_pendingTick;
    // Every delayed step, so that the controller can withdraw them when it goes.
    std::vector<runtime::TimerId> m_timers;
    int m_stageGeneration = 0;
    int m_startGeneration = 0;
    double m_widthTarget = 0;
    int m_widthTargetChangeCount = 0;
    double m_lastWidth = 0;
    bool m_inNotch = false;
    // The menu while it is open; each opening builds a new one.
    QPointer<QMenu> m_menu;
    std::function<void(double)> m_applyWidth;

    IslandParts m_parts;
    bool m_usesPanel = false;
    std::function<bool()> m_needsSetup = [] { return false; };
    std::function<void()> m_openSetup = [] {};
    std::unique_ptr<PanelSource> m_islandSource;
    std::unique_ptr<platform::WorkspaceNotifications> m_workspace;
    std::unique_ptr<IslandWindow> m_island;
    // Absent until the panel first closes.
    std::optional<runtime::MonoTime> m_panelClosedAt;
    std::optional<runtime::TimerId> m_panelRefresh;
    std::optional<runtime::TimerId> m_islandOpenWork;
    // While the panel is open: Escape closes it, and so does losing the activation.
    bool m_panelKeyMonitor = false;
    bool m_panelAppObserver = false;
    // As last reported to `applicationActiveChanged`.
    bool m_applicationActive = false;
    bool m_pointerOverItem = false;
    std::optional<Screen> m_lastScreen;
};

} // namespace wyndlark::ui
