#pragma once

#include "app/state/Config.h"

#include <QString>
#include <optional>

namespace wyndlark::ui {

// The session section's edits of the preset lengths, on a copy of the configuration. Pure.
class PresetEdits {
public:
    PresetEdits() = delete;

    // What an add did with the typed text.
    struct Added {
        // The message to show; none clears the one shown.
        std::optional<QString> error;
        // Whether the typed text goes (it stays with a message).
        bool clearsField = false;
    };

    // A length as the section shows it: the remaining-time text without its spaces ("1h30m").
    [[nodiscard]] static QString compactLabel(double seconds);

    // Adds the typed length to the presets, the whole list then sorted; one already there
    // changes nothing. Absent when the text is not a length: nothing changes, not even the
    // message. A length above the maximum is refused with a message.
    [[nodiscard]] static std::optional<Added> add(Config& config, const QString& typed);
    // Drops every preset equal to `seconds`; the default is left as it is.
    static void remove(Config& config, double seconds);
};

} // namespace wyndlark::ui
