#pragma once

#include "app/state/DecodingError.h"
#include "runtime/Clock.h"

#include <expected>
#include <vector>

namespace wyndlark {

class JsonReader;
class JsonWriter;

// The running session (session.json). All three keys are required and always written.
struct Session {
    static constexpr const char* jsonTypeName = "Session";

    runtime::WallTime startedAt{};
    runtime::WallTime endsAt{}; // the deadline
    // Per extension, in the order granted: how many seconds it moved `endsAt`.
    std::vector<double> extensions;

    bool operator==(const Session&) const = default;

    [[nodiscard]] static std::expected<Session, DecodingError> decode(JsonReader& reader);
    void encode(JsonWriter& writer) const;
};

} // namespace wyndlark
