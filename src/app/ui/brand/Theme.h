#pragma once

#include "app/ui/brand/Look.h"

#include <QColor>
#include <QFont>
#include <cstdint>

namespace wyndlark::ui {

// A colour that follows the appearance it is drawn in: one value serves both appearances, so a
// view resolves it at each paint and follows a change without being rebuilt.
class ThemeColor {
public:
    constexpr ThemeColor(std::uint32_t light, std::uint32_t dark, double lightAlpha,
                         double darkAlpha)
        : m_light(light)
        , m_dark(dark)
        , m_lightAlpha(lightAlpha)
        , m_darkAlpha(darkAlpha) {}

    [[nodiscard]] QColor resolve(Appearance appearance) const;
    // The same colour with its opacity multiplied by `factor`, in both appearances.
    [[nodiscard]] constexpr ThemeColor withOpacity(double factor) const {
        return ThemeColor(m_light, m_dark, m_lightAlpha * factor, m_darkAlpha * factor);
    }

    constexpr bool operator==(const ThemeColor&) const = default;

private:
    std::uint32_t m_light;
    std::uint32_t m_dark;
    double m_lightAlpha;
    double m_darkAlpha;
};

// The colours and weights every view takes, and no sizes: each view chooses its own.
namespace Theme {

// An appearance-dependent colour from two 0xRRGGBB values and their opacities.
[[nodiscard]] constexpr ThemeColor dynamic(std::uint32_t light, std::uint32_t dark,
                                           double lightAlpha, double darkAlpha) {
    return ThemeColor(light, dark, lightAlpha, darkAlpha);
}
[[nodiscard]] constexpr ThemeColor fixed(std::uint32_t rgb, double alpha) {
    return ThemeColor(rgb, rgb, alpha, alpha);
}

inline constexpr ThemeColor accent = fixed(0xE7FF51, 1.0);
inline constexpr ThemeColor glow = fixed(0xE7FF51, 0.55);
inline constexpr ThemeColor onAccent = fixed(0x111111, 1.0);
inline constexpr ThemeColor carbonBlock = fixed(0x111111, 0.82);
inline constexpr ThemeColor orbDisc = fixed(0x111111, 1.0);

inline constexpr ThemeColor text = dynamic(0x1D1D1F, 0xF5F3EE, 1.0, 1.0);
inline constexpr ThemeColor textSecondary = dynamic(0x6E6E73, 0xF5F3EE, 1.0, 0.66);
inline constexpr ThemeColor primaryFill = dynamic(0x111111, 0xE7FF51, 1.0, 1.0);
inline constexpr ThemeColor onPrimary = dynamic(0xE7FF51, 0x111111, 1.0, 1.0);
inline constexpr ThemeColor warning = dynamic(0x1D1D1F, 0xE7FF51, 1.0, 1.0);
inline constexpr ThemeColor idleStatus = dynamic(0xAEAEB2, 0xF5F3EE, 1.0, 0.45);
inline constexpr ThemeColor track = dynamic(0x1D1D1F, 0xF5F3EE, 0.08, 0.12);
inline constexpr ThemeColor holdFill = dynamic(0x1D1D1F, 0xF5F3EE, 0.20, 0.28);
inline constexpr ThemeColor panelTint = dynamic(0xF5F3EE, 0x111111, 0.30, 0.32);
inline constexpr ThemeColor cellFill = dynamic(0x1D1D1F, 0xF5F3EE, 0.045, 0.06);
inline constexpr ThemeColor hairline = dynamic(0x1D1D1F, 0xF5F3EE, 0.10, 0.14);

inline constexpr QFont::Weight titleWeight = QFont::DemiBold;
inline constexpr QFont::Weight figureWeight = QFont::Medium;
inline constexpr QFont::Weight bodyWeight = QFont::Normal;
} // namespace Theme

} // namespace wyndlark::ui
