#pragma once

#include "app/ui/components/DurationInput.h"
#include "app/ui/strip/MenuBarPhase.h"
#include "app/ui/strip/StartProjection.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

Q_DECLARE_METATYPE(wyndlark::ui::DurationInput)

namespace wyndlark::ui {

using OptionalText = std::optional<QString>;

// The observable state of the menu-bar strip: its phase, the typed duration and its focused box,
// how many boxes are on screen and whether they fold, the projected countdown of a start in
// flight, the failure text of a start, and three counters that only grow, each step of which
// plays a one-shot animation. The status item controller and the keyboard entry write it; the
// strip draws it. A write of the value already held notifies nobody; an edit of the input and a
// counter step always notify. Main thread only.
class MenuBarModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(wyndlark::ui::MenuBarPhase phase READ phase WRITE setPhase NOTIFY phaseChanged)
    Q_PROPERTY(wyndlark::ui::OptionalText startError READ startError WRITE setStartError NOTIFY
                   startErrorChanged)
    Q_PROPERTY(wyndlark::ui::DurationInput input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(wyndlark::DurationField focused READ focused WRITE setFocused NOTIFY focusedChanged)
    Q_PROPERTY(bool slotsPresent READ slotsPresent WRITE setSlotsPresent NOTIFY slotsPresentChanged)
    Q_PROPERTY(int visiblePills READ visiblePills WRITE setVisiblePills NOTIFY visiblePillsChanged)
    Q_PROPERTY(bool pillsCollapsing READ pillsCollapsing WRITE setPillsCollapsing NOTIFY
                   pillsCollapsingChanged)
    Q_PROPERTY(bool focusVisible READ focusVisible WRITE setFocusVisible NOTIFY focusVisibleChanged)
    Q_PROPERTY(wyndlark::ui::OptionalText pendingCountdown READ pendingCountdown WRITE
                   setPendingCountdown NOTIFY pendingCountdownChanged)
    Q_PROPERTY(wyndlark::ui::OptionalStartProjection pendingProjection READ pendingProjection WRITE
                   setPendingProjection NOTIFY pendingProjectionChanged)
    Q_PROPERTY(int iconBounce READ iconBounce NOTIFY iconBounceChanged)
    Q_PROPERTY(int focusBounce READ focusBounce NOTIFY focusBounceChanged)
    Q_PROPERTY(int rejectBounce READ rejectBounce NOTIFY rejectBounceChanged)

public:
    explicit MenuBarModel(QObject* parent = nullptr);

    [[nodiscard]] const MenuBarPhase& phase() const { return m_phase; }
    void setPhase(const MenuBarPhase& phase);
    [[nodiscard]] const OptionalText& startError() const { return m_startError; }
    void setStartError(const OptionalText& text);
    [[nodiscard]] const DurationInput& input() const { return m_input; }
    void setInput(const DurationInput& input);
    // Edits the input in place and notifies, whether or not the edit changed it (a refused digit
    // still counts as typed). Returns what the edit returned.
    bool editInput(const std::function<bool(DurationInput&)>& edit);
    [[nodiscard]] DurationField focused() const { return m_focused; }
    void setFocused(DurationField field);
    [[nodiscard]] bool slotsPresent() const { return m_slotsPresent; }
    void setSlotsPresent(bool present);
    // Boxes days, hours, minutes in this order; box i shows while i < visiblePills.
    [[nodiscard]] int visiblePills() const { return m_visiblePills; }
    void setVisiblePills(int count);
    [[nodiscard]] bool pillsCollapsing() const { return m_pillsCollapsing; }
    void setPillsCollapsing(bool collapsing);
    [[nodiscard]] bool focusVisible() const { return m_focusVisible; }
    void setFocusVisible(bool visible);
    [[nodiscard]] const OptionalText& pendingCountdown() const { return m_pendingCountdown; }
    void setPendingCountdown(const OptionalText& text);
    [[nodiscard]] const OptionalStartProjection& pendingProjection() const {
        return m_pendingProjection;
    }
    void setPendingProjection(const OptionalStartProjection& projection);

    [[nodiscard]] int iconBounce() const { return m_iconBounce; }
    void bounceIcon();
    [[nodiscard]] int focusBounce() const { return m_focusBounce; }
    void bounceFocus();
    [[nodiscard]] int rejectBounce() const { return m_rejectBounce; }
    void bounceReject();

signals:
    void phaseChanged();
    void startErrorChanged();
    void inputChanged();
    void focusedChanged();
    void slotsPresentChanged();
    void visiblePillsChanged();
    void pillsCollapsingChanged();
    void focusVisibleChanged();
    void pendingCountdownChanged();
    void pendingProjectionChanged();
    void iconBounceChanged();
    void focusBounceChanged();
    void rejectBounceChanged();

private:
    template <typename T>
    void assign(T& field, const T& value, void (MenuBarModel::*changed)());

    MenuBarPhase m_phase;
    OptionalText m_startError;
    DurationInput m_input;
    DurationField m_focused = DurationField::hours;
    bool m_slotsPresent = false;
    int m_visiblePills = 0;
    bool m_pillsCollapsing = false;
    bool m_focusVisible = false;
    OptionalText m_pendingCountdown;
    OptionalStartProjection m_pendingProjection;
    int m_iconBounce = 0;
    int m_focusBounce = 0;
    int m_rejectBounce = 0;
};

} // namespace wyndlark::ui
