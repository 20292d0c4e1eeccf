#pragma once

#include <QString>
#include <optional>

namespace wyndlark {

// An output device as read now.
struct AudioOutput {
    QString deviceUID;
    std::optional<QString> name; // absent when it cannot be read
    float volume = 0;            // 0 to 1
    bool muted = false;

    bool operator==(const AudioOutput&) const = default;
};

} // namespace wyndlark
