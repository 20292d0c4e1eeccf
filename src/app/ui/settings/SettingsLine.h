#pragma once

#include <QHBoxLayout>

namespace wyndlark::ui {

// The layout of one line of controls inside a settings row: flush with the row, 8 pt apart.
inline QHBoxLayout* settingsLine(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}

} // namespace wyndlark::ui
