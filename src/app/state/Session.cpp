/*
 * Maps a Session to and from its three JSON keys. decode requires each key, so a missing one fails
 * instead of leaving the default, and the reader's finish gives the record or the error.
 */
#include "app/state/Session.h"

#include "app/state/JsonCodec.h"

namespace wyndlark {

std::expected<Session, DecodingError> Session::decode(JsonReader& reader) {
    Session session;
    reader.require(QStringLiteral("startedAt"), session.startedAt);
    reader.require(QStringLiteral("endsAt"), session.endsAt);
    reader.require(QStringLiteral("extensions"), session.extensions);
    return reader.finish(std::move(session));
}

void Session::encode(JsonWriter& writer) const {
    writer.put(QStringLiteral("startedAt"), startedAt);
    writer.put(QStringLiteral("endsAt"), endsAt);
    writer.put(QStringLiteral("extensions"), extensions);
}

} // namespace wyndlark
