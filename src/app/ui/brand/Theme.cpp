/*
 * Resolves a ThemeColor to the QColor of one appearance.
 */
#include "app/ui/brand/Theme.h"

namespace wyndlark::ui {

QColor ThemeColor::resolve(Appearance appearance) const {
    const bool dark = appearance == Appearance::dark;
    const std::uint32_t value = dark ? m_dark : m_light;
    // The 0xRRGGBB value splits by shifts: red from the top, green and blue masked to one byte
    // each.
    QColor colour =
        QColor::fromRgb(static_cast<int>(value >> 16), static_cast<int>((value >> 8) & 0xFF),
                        static_cast<int>(value & 0xFF));
    colour.setAlphaF(static_cast<float>(dark ? m_darkAlpha : m_lightAlpha));
    return colour;
}

} // namespace wyndlark::ui
