#pragma once

#include "app/ui/panel/PanelActions.h"
#include "app/ui/panel/PanelNotice.h"
#include "app/ui/panel/PanelSnapshot.h"
#include "runtime/Clock.h"

#include <QList>
#include <QWidget>
#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace wyndlark::ui {

class BrandSegmented;
class HoldToEndBar;
class LimeSwitch;
class PanelTimerCard;
class StatusDot;
class ZuvuOrb;

// The panel that opens from the status item: a 344 pt column with the brand header and its
// status word, then either the update card or the session controls (the timer card, the presets
// with Custom time, the four lid-close options, the notices, Start or Add with hold-to-end), and
// a footer with Settings and Quit. It reads everything from its source and follows its changes;
// it acts only through its actions and the source's `update`. The preset picked lives as long as
// the view: a fresh view is built for every opening. Main thread only.
class PanelView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 344;

    // `onIsland`: drawn inside the island, on a clear background instead of the panel's tint.
    PanelView(PanelSource& source, PanelActions actions, bool onIsland, runtime::Clock& clock,
              QWidget* parent = nullptr);
    ~PanelView() override;

    // A fresh panel for the island, on the live clock.
    [[nodiscard]] static PanelView* forIsland(PanelSource& source, PanelActions actions);

    // The preset picked, seconds; 0 when none could be.
    [[nodiscard]] double selected() const { return m_selected; }
    // What the panel shows now.
    [[nodiscard]] PanelSnapshot snapshot() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    // The width is fixed: asked its height at another (the island measures what it hosts at its
    // own inner width), the panel answers for the width it keeps, so that its lines wrapped there
    // are never squeezed into the height of fewer.
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Option;

    [[nodiscard]] QWidget* header();
    [[nodiscard]] QWidget* updateCard();
    [[nodiscard]] QWidget* picker();
    [[nodiscard]] QWidget* optionsCard();
    [[nodiscard]] QWidget* primary();
    [[nodiscard]] QWidget* footer();
    void rebuildUpdateCard(const PanelSnapshot& snapshot);
    void rebuildPicker();
    void rebuildNotices();
    void select(double seconds);
    // Brings every part in line with the source.
    void sync();
    void colourLabels();
    // Puts the controls in the keyboard's order: as the panel reads.
    void orderTabs();

    PanelSource& m_source;
    PanelActions m_actions;
    bool m_onIsland;
    runtime::Clock& m_clock;
    double m_selected;

    QWidget* m_orbSlot = nullptr;
    ZuvuOrb* m_headerOrb = nullptr;
    StatusDot* m_statusDot = nullptr;
    QLabel* m_statusText = nullptr;
    QWidget* m_updateCard = nullptr;
    QVBoxLayout* m_updateContent = nullptr;
    std::optional<UpdateRules::Screen> m_updateShown;
    QWidget* m_controls = nullptr;
    PanelTimerCard* m_timer = nullptr;
    QVBoxLayout* m_pickerColumn = nullptr;
    QAbstractButton* m_custom = nullptr;
    BrandSegmented* m_segments = nullptr;
    std::vector<double> m_segmentValues;
    std::vector<Option> m_options;
    QWidget* m_notices = nullptr;
    QVBoxLayout* m_noticeRows = nullptr;
    QList<PanelNotice> m_noticesShown;
    QAbstractButton* m_start = nullptr;
    QWidget* m_running = nullptr;
    QAbstractButton* m_add = nullptr;
    // Where the hold-to-end bar goes, under Add.
    QVBoxLayout* m_holdSlot = nullptr;
    HoldToEndBar* m_holdBar = nullptr;
    QAbstractButton* m_settings = nullptr;
    QAbstractButton* m_quit = nullptr;
};

} // namespace wyndlark::ui
