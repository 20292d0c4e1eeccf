#pragma once

#include <QString>

namespace wyndlark::ui {

// A figure and its unit read as one word: laid out in lines, "10 s" must not end one line with
// "10" and start the next with "s". The texts themselves (what the log, the notifications and
// the menu's items hold) keep their plain spaces; a view that wraps a text passes it through
// here on its way to the screen. Pure; any thread.
class UnitSpacing {
public:
    UnitSpacing() = delete;

    // `text` with each plain space between a digit and a unit after it ("10 s", "18.0 W",
    // "30 min", "15 minutes", "80 %") made a no-break space (U+00A0). A word that only starts
    // like a unit ("2 sessions", "3 apps") keeps its space.
    [[nodiscard]] static QString keepTogether(const QString& text);
};

} // namespace wyndlark::ui
