#pragma once

#include "app/state/DecodingError.h"
#include "app/state/ProcessIdentity.h"
#include "runtime/Clock.h"

#include <QString>
#include <expected>
#include <optional>

namespace wyndlark {

class JsonReader;
class JsonWriter;

// The privileged power command that still held the recovery lock when its transaction ended
// (unfinished-command.json), so that this run or the next can say which process holds the lock
// and since when, and prove the pid still names it before naming it.
struct UnfinishedCommandRecord {
    static constexpr const char* jsonTypeName = "UnfinishedCommandRecord";

    qint32 pid = 0;
    QString command; // the executable's path and its arguments, joined with single spaces
    runtime::WallTime since{};
    // Left out of the file when absent; present only as a whole object of all three keys.
    std::optional<ProcessIdentity> identity;

    bool operator==(const UnfinishedCommandRecord&) const = default;

    [[nodiscard]] static std::expected<UnfinishedCommandRecord, DecodingError>
    decode(JsonReader& reader);
    void encode(JsonWriter& writer) const;
};

} // namespace wyndlark
