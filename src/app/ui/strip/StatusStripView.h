#pragma once

#include "app/ui/brand/Animator.h"
#include "app/ui/brand/Look.h"
#include "app/ui/strip/MenuBarModel.h"
#include "app/ui/strip/StripCallbacks.h"
#include "app/ui/strip/StripLayout.h"
#include "app/ui/strip/StripTextMeasure.h"

#include <QWidget>
#include <array>
#include <memory>
#include <optional>

namespace wyndlark::ui {

class HoldToEndButton;
class StripAccessibleArea;
class ZuvuStatusMark;

// The menu-bar strip: the status mark, then the three duration boxes while a duration is typed,
// or the countdown with its hold-to-end ring while a session runs. It draws the model and the
// session manager's state and hands every click back through its callbacks. Its parts stand where
// the strip's layout puts them; their opacity, scale and slide move with the animator on its
// clock, so a moment of a fold is a clock position. Main thread only.
class StatusStripView final : public QWidget {
    Q_OBJECT

public:
    StatusStripView(MenuBarModel& model, runtime::Clock& clock, Animator& animator,
                    StripCallbacks callbacks, QWidget* parent = nullptr);
    ~StatusStripView() override;

    // The session manager's two properties the strip reads.
    void setManagerState(bool active, const QString& countdownText);
    // The menu bar's height, the strip's own.
    void setBarThickness(double thickness);

    [[nodiscard]] const StripLayout& layout() const { return m_layout; }
    [[nodiscard]] HoldToEndButton* ring() const { return m_ring; }
    [[nodiscard]] QSize sizeHint() const override;

    // The fonts the strip's texts are drawn and measured in.
    [[nodiscard]] static QFont boxFont(bool typed);
    [[nodiscard]] static QFont countdownFont();
    [[nodiscard]] static QFont errorFont();

    // Measures the strip's texts with `measure` from now on, in place of the fonts' metrics.
    void setMeasureForTesting(StripTextMeasure::Measure measure);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct BoxMotion;

    void sync();
    void syncBoxes(bool inserted, bool reduce);
    // Brings a part in with a fade, and a scale from `from` unless `reduce`, when it was not
    // there before; a part not there is transparent.
    void syncInsertion(AnimatedValue& opacity, AnimatedValue& scale, bool was, bool is, double from,
                       bool reduce);
    void bounceMark();
    // Plays `steps` one after the other, each with `animation`.
    void playPhases(AnimatedValue& value, std::optional<runtime::TimerId>& timer,
                    std::vector<double> steps, const Animation& animation);
    [[nodiscard]] bool reduceMotion() const;
    void paintBox(QPainter& painter, int index);
    void paintError(QPainter& painter, Appearance appearance);
    void paintCountdown(QPainter& painter, Appearance appearance);
    void syncAccessibility();

    MenuBarModel& m_model;
    runtime::Clock& m_clock;
    Animator& m_animator;
    StripCallbacks m_callbacks;
    bool m_managerActive = false;
    QString m_managerCountdown;
    double m_barThickness = 24;
    StripContent m_content;
    StripLayout m_layout;
    StripTextMeasure m_measure;
    ZuvuStatusMark* m_mark = nullptr;
    HoldToEndButton* m_ring = nullptr;
    std::array<std::unique_ptr<BoxMotion>, 3> m_boxes;
    std::array<StripAccessibleArea*, 3> m_boxAreas{};
    StripAccessibleArea* m_errorArea = nullptr;
    StripAccessibleArea* m_countdownArea = nullptr;
    AnimatedValue m_errorOpacity;
    AnimatedValue m_markBounce;
    std::optional<runtime::TimerId> m_markBounceTimer;
    AnimatedValue m_countdownOpacity;
    AnimatedValue m_countdownScale;
    AnimatedValue m_ringOpacity;
    AnimatedValue m_ringScale;
    std::optional<double> m_reportedWidth;
};

} // namespace wyndlark::ui
