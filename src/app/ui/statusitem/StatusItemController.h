#pragma once

#include "app/ui/statusitem/KeyCapture.h"
#include "app/ui/statusitem/StripKey.h"
#include "app/ui/strip/MenuBarModel.h"
#include "app/ui/strip/StatusWidthWriter.h"
#include "runtime/Clock.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace wyndlark {
class ReminderScheduler;
class SessionManager;
class UpdateCoordinator;
} // namespace wyndlark

namespace wyndlark::ui {

// The one object behind the menu-bar strip. It owns the strip's model and keeps it in step with
// the session manager; turns a click on the mark into the next step of the strip's phases; opens
// the duration boxes, captures keys while they are open and stages them in and out one by one;
// starts and extends sessions with a projected countdown while a start is in flight, and reopens
// the boxes when a start fails. Delayed work is cancelled by generation numbers rather than
// withdrawn: a step or completion of an older generation does nothing. Main thread only.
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

    // The next phase for whether a session is active, or absent when the phase stays.
    [[nodiscard]] static std::optional<MenuBarPhase> phaseFor(bool active,
                                                              const MenuBarPhase& current);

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

    MenuBarModel m_model;
    SessionManager& m_manager;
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
};

} // namespace wyndlark::ui
