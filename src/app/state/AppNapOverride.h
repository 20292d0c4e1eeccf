#pragma once

#include "app/state/DecodingError.h"

#include <QString>
#include <cstddef>
#include <expected>
#include <optional>

namespace wyndlark {

class JsonReader;
class JsonWriter;

// An app whose App Nap preference was overridden, journaled with its value before.
struct AppNapOverride {
    static constexpr const char* jsonTypeName = "AppNapOverride";

    QString bundleId;
    // The preference before the override; absent when the app had none.
    std::optional<bool> previous;

    bool operator==(const AppNapOverride&) const = default;

    [[nodiscard]] static std::expected<AppNapOverride, DecodingError> decode(JsonReader& reader);
    void encode(JsonWriter& writer) const;
};

[[nodiscard]] std::size_t qHash(const AppNapOverride& entry, std::size_t seed = 0) noexcept;

} // namespace wyndlark
