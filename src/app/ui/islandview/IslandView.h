#pragma once

#include "app/ui/brand/Animator.h"
#include "app/ui/island/IslandModel.h"
#include "runtime/Clock.h"

#include <QLocale>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace wyndlark::ui {

class PanelSource;
class ZuvuOrb;

// The island under the notch: the black outline around it, grown to the model's mode, with the
// compact activity beside a closed leader's notch, the peek card below it, or the hosted panel.
// It hangs from the top centre of its own area, morphs between modes, fades the contents in and
// out, pulses its glow on every change of mode (never on first show, never under Reduce Motion),
// writes the pointer and the panel's height to the model, and reports a click outside panel mode.
// Main thread only.
class IslandView final : public QWidget {
    Q_OBJECT

public:
    // The name the island's accessibility label speaks.
    static constexpr const char* kAppName = "Wyndlark";

    // `clock` times the contents' once-a-second redraw and the content's delay.
    IslandView(IslandModel& model, PanelSource& source, runtime::Clock& clock,
               QWidget* parent = nullptr);
    ~IslandView() override;

    // The content hosted in panel mode (the view takes it as a child); null releases it.
    void setPanel(QWidget* panel);
    [[nodiscard]] QWidget* panel() const { return m_panel; }
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    // Whether a click on the island acts: everywhere but in panel mode.
    [[nodiscard]] bool pressable() const;
    // What a click on the island does, for assistive technologies.
    void press();
    // The pointer is at `global` now, or where the island cannot see it.
    void pointerAt(std::optional<QPoint> global);
    // What the compact activity speaks: the name, "awake" and the time left.
    [[nodiscard]] static QString compactAccessibilityLabel(const PanelSource& source);

    // The island's outline where it stands now, in this view's coordinates.
    [[nodiscard]] QPainterPath outline() const;
    // Where the outline comes to rest once the island has finished changing.
    [[nodiscard]] QPainterPath settledOutline() const;
    // Where the island's glow pulse stands: 1 at a change of mode, down to 0.
    [[nodiscard]] double surge() const { return m_surge.value(); }

signals:
    // The outline moved, or where it comes to rest did.
    void outlineChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Content { none, compact, peek, panel };

    [[nodiscard]] Content wantedContent() const;
    [[nodiscard]] bool reduceMotion() const;
    [[nodiscard]] bool hasSmartLine() const;
    // The compact activity or the peek shows the source, or fades out.
    [[nodiscard]] bool showsSource() const;
    [[nodiscard]] QRectF islandRect() const;
    void modeChanged();
    void morph(bool animated);
    void switchContent();
    void placeChildren();
    // The peek's orb takes the phase of the source as it is now.
    void followOrb();
    [[nodiscard]] int idealPanelHeight() const;
    void measurePanel();
    void scheduleTick();
    void setPointerInside(bool inside);

    IslandModel& m_model;
    PanelSource& m_source;
    runtime::Clock& m_clock;
    QLocale m_locale;
    QPointer<QWidget> m_panel;
    ZuvuOrb* m_orb = nullptr;
    // The compact activity as assistive technologies see it: drawn by the island, spoken by this.
    QWidget* m_compact = nullptr;
    std::function<void()> m_onTap = [] {};

    AnimatedValue m_width;
    AnimatedValue m_height;
    AnimatedValue m_shoulder;
    AnimatedValue m_radius;
    AnimatedValue m_shadow;
    AnimatedValue m_surge;
    // The shown content's opacity, and the one that is leaving.
    AnimatedValue m_enter;
    AnimatedValue m_leave;
    Content m_content = Content::none;
    Content m_leaving = Content::none;
    bool m_smartLine = false;
    std::optional<runtime::TimerId> m_contentDelay;
    std::optional<runtime::TimerId> m_tick;
};

} // namespace wyndlark::ui
