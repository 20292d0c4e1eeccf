#pragma once

#include "app/state/DecodingError.h"
#include "app/state/ProcessIdentity.h"

#include <cstddef>
#include <expected>
#include <optional>

namespace wyndlark {

class JsonReader;
class JsonWriter;

// A journaled process stopped with SIGSTOP. Its JSON form is one flat object: "pid", and the
// identity's three keys beside it when the identity is known.
struct FrozenProcess {
    static constexpr const char* jsonTypeName = "FrozenProcess";

    qint32 pid = 0;
    // Absent for entries carried over from the legacy list of bare pids.
    std::optional<ProcessIdentity> identity;

    bool operator==(const FrozenProcess&) const = default;

    // "pid" is required. The identity is read key by key ("startedAt", then "startedAtMicros",
    // then "bootSession"), each only when the one before was there, and is present only when
    // all three were; a key that is skipped is never looked at.
    [[nodiscard]] static std::expected<FrozenProcess, DecodingError> decode(JsonReader& reader);
    void encode(JsonWriter& writer) const;
};

[[nodiscard]] std::size_t qHash(const FrozenProcess& process, std::size_t seed = 0) noexcept;

} // namespace wyndlark
