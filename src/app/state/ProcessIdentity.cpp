/*
 * Reads and writes a process identity as three JSON keys, and hashes it over the same three fields
 * that operator== compares.
 */
#include "app/state/ProcessIdentity.h"

#include "app/state/JsonCodec.h"

#include <QHashFunctions>

namespace wyndlark {

std::expected<ProcessIdentity, DecodingError> ProcessIdentity::decode(JsonReader& reader) {
    ProcessIdentity identity;
    // The requires are not checked one by one; finish decides whether the identity or a decoding
    // error comes back.
    reader.require(QStringLiteral("startedAt"), identity.startedAt);
    reader.require(QStringLiteral("startedAtMicros"), identity.startedAtMicros);
    reader.require(QStringLiteral("bootSession"), identity.bootSession);
    return reader.finish(std::move(identity));
}

void ProcessIdentity::encode(JsonWriter& writer) const {
    writer.put(QStringLiteral("startedAt"), startedAt);
    writer.put(QStringLiteral("startedAtMicros"), startedAtMicros);
    writer.put(QStringLiteral("bootSession"), bootSession);
}

// Equal identities hash alike because equality compares exactly these fields.
std::size_t qHash(const ProcessIdentity& identity, std::size_t seed) noexcept {
    return qHashMulti(seed, identity.startedAt, identity.startedAtMicros, identity.bootSession);
}

} // namespace wyndlark
