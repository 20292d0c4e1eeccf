/*
 * Turns one journaled App Nap override into a JSON object and back, and hashes it to agree with
 * its defaulted equality.
 */
#include "app/state/AppNapOverride.h"

#include "app/state/JsonCodec.h"

#include <QHashFunctions>

namespace wyndlark {

std::expected<AppNapOverride, DecodingError> AppNapOverride::decode(JsonReader& reader) {
    AppNapOverride entry;
    reader.require(QStringLiteral("bundleId"), entry.bundleId);
    reader.readIfPresent(QStringLiteral("previous"), entry.previous);
    return reader.finish(std::move(entry));
}

void AppNapOverride::encode(JsonWriter& writer) const {
    writer.put(QStringLiteral("bundleId"), bundleId);
    writer.putIfPresent(QStringLiteral("previous"), previous);
}

std::size_t qHash(const AppNapOverride& entry, std::size_t seed) noexcept {
    // The three states of previous become distinct ints (absent -1, false 0, true 1), so an absent
    // value never hashes the same as false.
    const int previous = entry.previous ? (*entry.previous ? 1 : 0) : -1;
    return qHashMulti(seed, entry.bundleId, previous);
}

} // namespace wyndlark
