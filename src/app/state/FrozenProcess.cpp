#include "app/state/FrozenProcess.h"

#include "app/state/JsonCodec.h"

#include <QHashFunctions>

namespace wyndlark {

std::expected<FrozenProcess, DecodingError> FrozenProcess::decode(JsonReader& reader) {
    FrozenProcess process;
    reader.require(QStringLiteral("pid"), process.pid);
    std::optional<qint64> startedAt;
    reader.readIfPresent(QStringLiteral("startedAt"), startedAt);
    if (startedAt) {
        std::optional<qint32> micros;
        reader.readIfPresent(QStringLiteral("startedAtMicros"), micros);
        if (micros) {
            std::optional<QString> boot;
            reader.readIfPresent(QStringLiteral("bootSession"), boot);
            if (boot) {
                process.identity = ProcessIdentity{*startedAt, *micros, *boot};
            }
        }
    }
    return reader.finish(std::move(process));
}

void FrozenProcess::encode(JsonWriter& writer) const {
    writer.put(QStringLiteral("pid"), pid);
    if (identity) {
        identity->encode(writer);
    }
}

std::size_t qHash(const FrozenProcess& process, std::size_t seed) noexcept {
    return process.identity ? qHashMulti(seed, process.pid, *process.identity)
                            : qHashMulti(seed, process.pid);
}

} // namespace wyndlark
