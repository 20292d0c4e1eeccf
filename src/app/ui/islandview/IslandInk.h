#pragma once

#include <QColor>

namespace wyndlark::ui {

// The default colour of everything inside the island, at an opacity.
[[nodiscard]] inline QColor islandInk(double opacity = 1) {
    return QColor::fromRgbF(245.0f / 255, 243.0f / 255, 238.0f / 255, static_cast<float>(opacity));
}

} // namespace wyndlark::ui
