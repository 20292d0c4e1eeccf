#pragma once

#include <QString>
#include <optional>

namespace wyndlark::ui {

// Reads a typed preset length: "1h30m", "30m 1h", "3d", or a bare integer of minutes ("90",
// "+90"). Case and surrounding whitespace do not matter; inside, only the plain space is skipped.
class DurationParser {
public:
    DurationParser() = delete;

    // Seconds, at least 1, or absent when the text is not a length. An overflow is absent too.
    [[nodiscard]] static std::optional<double> seconds(const QString& text);
};

} // namespace wyndlark::ui
