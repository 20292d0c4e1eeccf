#pragma once

#include "app/ui/brand/Animator.h"
#include "app/ui/panel/PanelSnapshot.h"
#include "runtime/Clock.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace wyndlark::ui {

class ZuvuOrb;

// The panel's timer card, drawn on its carbon block: the ring of the session still to run with
// the countdown or the picked preset in its centre (the loading orb while a start is under way),
// and beside it the end time, the battery and Wi-Fi line, the update-ready line and the details.
// It asks for a fresh snapshot and redraws every second of the clock, the only part of the panel
// that does; the ring follows linearly over a second, at once under Reduce Motion. One element to
// assistive technologies, labelled with the card in words. Main thread only.
class PanelTimerCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kRing = 116;
    static constexpr double kRingWidth = 10;
    static constexpr runtime::Seconds kTick{1.0};

    // `read` gives what the panel shows now.
    PanelTimerCard(std::function<PanelSnapshot()> read, runtime::Clock& clock,
                   QWidget* parent = nullptr);
    ~PanelTimerCard() override;

    // Reads the snapshot again now, as the panel does after its source changed.
    void refresh();
    // The ring's fraction as drawn now.
    [[nodiscard]] double drawnFraction() const { return m_fraction.value(); }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Line {
        QString text;
        int size;
        QFont::Weight weight;
        bool secondary;
    };
    // The lines beside the ring, laid out in `width`.
    [[nodiscard]] std::vector<Line> lines(double width) const;
    [[nodiscard]] QFont sized(int size, QFont::Weight weight) const;
    [[nodiscard]] double textWidth(int width) const;
    void tick();
    void scheduleTick();
    void placeOrb();

    std::function<PanelSnapshot()> m_read;
    runtime::Clock& m_clock;
    PanelSnapshot m_snapshot;
    runtime::WallTime m_now;
    AnimatedValue m_fraction;
    ZuvuOrb* m_orb = nullptr;
    std::optional<runtime::TimerId> m_tick;
    int m_laidOutHeight = -1;
};

} // namespace wyndlark::ui
