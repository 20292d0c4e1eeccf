#pragma once

#include <QPushButton>

namespace wyndlark::ui {

// The primary button: its title in 13 pt semibold on a capsule, lime on near-black in the light
// appearance and the other way round in the dark one, `textSecondary` on `track` when disabled;
// dimmed to 0.8 and shrunk to 0.97 while pressed, without animation. Only the capsule takes
// clicks. Main thread only.
class BrandButton final : public QPushButton {
    Q_OBJECT

public:
    explicit BrandButton(const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& position) const override;
};

} // namespace wyndlark::ui
