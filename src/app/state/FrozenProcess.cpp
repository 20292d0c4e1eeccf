/*
 * Records a stopped process as a pid with an optional start-time identity. It has two forms: a
 * JSON object, and a four-field line for the state tool. The line form is written and read only
 * for identities that pass provable, so an encoded line splits into exactly four fields.
 */
#include "app/state/FrozenProcess.h"

#include "app/state/JsonCodec.h"
#include "runtime/Decimal.h"

#include <QHashFunctions>
#include <QStringList>
#include <algorithm>

namespace wyndlark {

namespace {

// Whether the line form can carry this identity: what the process table gives for a live
// process, and a boot session that stays one field.
bool provable(qint32 pid, const ProcessIdentity& identity) {
    const QString& boot = identity.bootSession;
    // A boot session with whitespace or none at all would change the field count when split on
    // spaces. Micros stay within one second, 0 to 999999.
    return pid > 0 && identity.startedAt >= 0 && identity.startedAtMicros >= 0 &&
           identity.startedAtMicros <= 999999 && !boot.isEmpty() &&
           std::none_of(boot.begin(), boot.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

std::expected<FrozenProcess, DecodingError> FrozenProcess::decode(JsonReader& reader) {
    FrozenProcess process;
    reader.require(QStringLiteral("pid"), process.pid);
    // The identity is kept only when all three of its keys are present. A missing one leaves a pid
    // alone, and the keys after it are not read.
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
        // The identity writes its own keys into this same object, beside pid, which is where
        // decode looks for them.
        identity->encode(writer);
    }
}

std::optional<QString> FrozenProcess::encodeLine() const {
    if (!identity || !provable(pid, *identity)) {
        return std::nullopt;
    }
    return QString::number(pid) + u' ' + QString::number(identity->startedAt) + u' ' +
           QString::number(identity->startedAtMicros) + u' ' + identity->bootSession;
}

std::optional<FrozenProcess> FrozenProcess::decodeLine(const QString& line) {
    // Splitting on single spaces keeps empty parts, so a doubled space yields five fields and is
    // refused.
    const QStringList fields = line.split(u' ');
    if (fields.size() != 4) {
        return std::nullopt;
    }
    const auto pid = text::decimal<qint32>(fields.at(0));
    const auto startedAt = text::decimal<qint64>(fields.at(1));
    const auto micros = text::decimal<qint32>(fields.at(2));
    if (!pid || !startedAt || !micros) {
        return std::nullopt;
    }
    FrozenProcess process{*pid, ProcessIdentity{*startedAt, *micros, fields.at(3)}};
    // Checked after parsing too, so a negative start or micros of 1000000 is refused, just as
    // encodeLine would never write it.
    if (!provable(process.pid, *process.identity)) {
        return std::nullopt;
    }
    return process;
}

std::size_t qHash(const FrozenProcess& process, std::size_t seed) noexcept {
    return process.identity ? qHashMulti(seed, process.pid, *process.identity)
                            : qHashMulti(seed, process.pid);
}

} // namespace wyndlark
