#pragma once

#include <QToolButton>

namespace wyndlark::ui {

// A list row's remove button: the crossed circle in the secondary text colour, 28 by 28, with the
// tooltip and accessible name "Remove". Main thread.
class RemoveButton final : public QToolButton {
    Q_OBJECT

public:
    explicit RemoveButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace wyndlark::ui
