#pragma once

#include <QString>

namespace wyndlark::platform {
struct LookSettings;
}

namespace wyndlark::ui {

enum class Appearance { light, dark };

// What a view draws by: the appearance its colours resolve in and the two accessibility options
// that change how it looks and moves.
struct Look {
    Appearance appearance = Appearance::light;
    bool reduceMotion = false;
    bool increaseContrast = false;

    bool operator==(const Look&) const = default;

    // The appearance a name matches best: "dark" is dark; "light", and any name we do not know,
    // is light, so a view never ends up with no colours.
    [[nodiscard]] static Appearance bestMatch(const QString& name);
    [[nodiscard]] static Look fromSettings(const platform::LookSettings& settings);
};

} // namespace wyndlark::ui
