#pragma once

#include "app/state/DecodingError.h"
#include "app/state/ProcessIdentity.h"

#include <QString>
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

    // The line that hands a stopped process from one program to another (the backstop's state
    // tool prints it, --resume-frozen reads it, the tool's clear takes it back): "<pid>
    // <startedAt> <startedAtMicros> <bootSession>", decimal, one space apart. Absent when the
    // identity could not prove the process: there is none, the pid is below 1, the start lies
    // before 1970, the microseconds are not within a second, or the boot session is empty or
    // holds white space.
    [[nodiscard]] std::optional<QString> encodeLine() const;
    // A line read back strictly: exactly four fields between single spaces, each valid as above,
    // the integers as the standard parser reads them (a leading sign allowed, nothing else).
    [[nodiscard]] static std::optional<FrozenProcess> decodeLine(const QString& line);
};

[[nodiscard]] std::size_t qHash(const FrozenProcess& process, std::size_t seed = 0) noexcept;

} // namespace wyndlark
