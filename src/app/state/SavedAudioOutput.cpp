/*
 * Gives one saved output its JSON form and a Qt hash, so that it can be kept in Qt's hashed
 * containers. decode requires the device identifier, volume and mute state and takes name and
 * saveID only when present; encode writes them back the same way.
 */
#include "app/state/SavedAudioOutput.h"

#include "app/state/JsonCodec.h"

#include <QHashFunctions>

namespace wyndlark {

std::expected<SavedAudioOutput, DecodingError> SavedAudioOutput::decode(JsonReader& reader) {
    SavedAudioOutput output;
    reader.require(QStringLiteral("deviceUID"), output.deviceUID);
    reader.readIfPresent(QStringLiteral("name"), output.name);
    reader.require(QStringLiteral("volume"), output.volume);
    reader.require(QStringLiteral("muted"), output.muted);
    reader.readIfPresent(QStringLiteral("saveID"), output.saveID);
    return reader.finish(std::move(output));
}

void SavedAudioOutput::encode(JsonWriter& writer) const {
    writer.put(QStringLiteral("deviceUID"), deviceUID);
    writer.putIfPresent(QStringLiteral("name"), name);
    writer.put(QStringLiteral("volume"), volume);
    writer.put(QStringLiteral("muted"), muted);
    writer.putIfPresent(QStringLiteral("saveID"), saveID);
}

// Hashes every field that the defaulted equality compares, so equal outputs always hash alike.
std::size_t qHash(const SavedAudioOutput& output, std::size_t seed) noexcept {
    // Absent and empty texts hash alike; equality still tells them apart.
    return qHashMulti(seed, output.deviceUID, output.name.value_or(QString()), output.volume,
                      output.muted, output.saveID.value_or(QString()));
}

} // namespace wyndlark
