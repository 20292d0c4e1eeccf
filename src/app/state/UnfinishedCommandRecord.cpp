/*
 * Reads and writes the unfinished-command record as JSON under the keys pid, command, since and
 * identity; decode requires the first three, and identity may be left out on both sides.
 */
#include "app/state/UnfinishedCommandRecord.h"

#include "app/state/JsonCodec.h"

namespace wyndlark {

std::expected<UnfinishedCommandRecord, DecodingError>
UnfinishedCommandRecord::decode(JsonReader& reader) {
    UnfinishedCommandRecord record;
    reader.require(QStringLiteral("pid"), record.pid);
    reader.require(QStringLiteral("command"), record.command);
    reader.require(QStringLiteral("since"), record.since);
    reader.readIfPresent(QStringLiteral("identity"), record.identity);
    // The reader's finish decides whether the filled record or a decoding error comes back.
    return reader.finish(std::move(record));
}

void UnfinishedCommandRecord::encode(JsonWriter& writer) const {
    writer.put(QStringLiteral("pid"), pid);
    writer.put(QStringLiteral("command"), command);
    writer.put(QStringLiteral("since"), since);
    writer.putIfPresent(QStringLiteral("identity"), identity);
}

} // namespace wyndlark
