#pragma once

#include <QString>
#include <optional>

namespace wyndlark::ui {

// The line that says whether the journal holds sleep off, as the status menu and the panel show
// it. Pure.
class SleepHeldLine {
public:
    struct Line {
        QString text;
        // Shown as a warning rather than as information.
        bool isWarning = false;

        bool operator==(const Line&) const = default;
    };

    // `sleepHeld` is the journal's record that we disabled sleep. Absent when there is neither a
    // session nor the record: nothing to say.
    [[nodiscard]] static std::optional<Line> line(bool sessionActive, bool sleepHeld);
};

} // namespace wyndlark::ui
