#pragma once

#include "app/state/DecodingError.h"

#include <QString>
#include <cstddef>
#include <expected>
#include <optional>

namespace wyndlark {

class JsonReader;
class JsonWriter;

// An output device muted at lid close, journaled with its state before.
struct SavedAudioOutput {
    static constexpr const char* jsonTypeName = "SavedAudioOutput";

    QString deviceUID;
    std::optional<QString> name; // for messages
    float volume = 0;
    bool muted = false;
    // A fresh UUID text given to the entry when it was journaled.
    std::optional<QString> saveID;

    bool operator==(const SavedAudioOutput&) const = default;

    [[nodiscard]] static std::expected<SavedAudioOutput, DecodingError> decode(JsonReader& reader);
    void encode(JsonWriter& writer) const;
};

[[nodiscard]] std::size_t qHash(const SavedAudioOutput& output, std::size_t seed = 0) noexcept;

} // namespace wyndlark
