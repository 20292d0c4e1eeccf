#pragma once

#include "app/state/DecodingError.h"

#include <QString>
#include <cstddef>
#include <expected>

namespace wyndlark {

class JsonReader;
class JsonWriter;

// Proves that a process identifier still names the same process: a pid can be reused, its
// start time within a boot cannot.
struct ProcessIdentity {
    static constexpr const char* jsonTypeName = "ProcessIdentity";

    // The process's start: whole seconds and microseconds after the boot it runs in, as the
    // process table gives them. Not the wall clock, which moves when the clock is stepped.
    qint64 startedAt = 0;
    qint32 startedAtMicros = 0;
    QString bootSession; // the boot-session identifier of the boot the process runs in

    bool operator==(const ProcessIdentity&) const = default;

    // All three keys are required.
    [[nodiscard]] static std::expected<ProcessIdentity, DecodingError> decode(JsonReader& reader);
    void encode(JsonWriter& writer) const;
};

[[nodiscard]] std::size_t qHash(const ProcessIdentity& identity, std::size_t seed = 0) noexcept;

} // namespace wyndlark
