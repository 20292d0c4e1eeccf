#pragma once

#include <QString>

namespace wyndlark::ui {

// What the mark shows: `awake` while a session keeps the Mac awake.
enum class ZuvuState { idle, awake };

// The mark's accessibility label. Pure; any thread.
class ZuvuImage {
public:
    ZuvuImage() = delete;

    // Localised, with the English text as its key.
    [[nodiscard]] static QString label(ZuvuState state);
};

} // namespace wyndlark::ui
