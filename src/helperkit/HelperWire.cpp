/*
 * Turns helper requests, version answers and status replies into single compact JSON lines and
 * back, and routes a decoded request to the daemon's protocol object. Each encoder builds a
 * QJsonObject and ends it with a newline through lineOf. Each decoder first goes through
 * objectFrom, which refuses over-long lines, parse errors, non-objects and repeated member names,
 * and then checks its own fields. Non-finite deadlines are written as text by deadlineValue and
 * read back by deadlineFrom. dispatch picks the protocol method by selector and wraps whatever
 * that method answers with encodeVersion or encodeReply before handing it to send.
 */
#include "helperkit/HelperWire.h"

#include "platform/xpc/XpcService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace wyndlark {

namespace {

// JSON numbers cannot hold NaN or the infinities, so those become the three texts deadlineFrom
// accepts; a finite value stays a number.
QJsonValue deadlineValue(double deadline) {
    if (std::isnan(deadline)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(deadline)) {
        return deadline > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    }
    return deadline;
}

// Accepts a number as it is, or exactly one of the three texts; anything else, a missing member
// included, is absent, and decodeRequest then refuses the request.
std::optional<double> deadlineFrom(const QJsonValue& value) {
    if (value.isDouble()) {
        return value.toDouble();
    }
    const QString text = value.toString();
    if (text == u"nan") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (text == u"inf") {
        return std::numeric_limits<double>::infinity();
    }
    if (text == u"-inf") {
        return -std::numeric_limits<double>::infinity();
    }
    return std::nullopt;
}

// Object members as written: in valid JSON every colon outside a string separates a member's name
// from its value.
qsizetype membersWritten(const QByteArray& json) {
    qsizetype members = 0;
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (inString) {
            // A backslash skips the character after it, so an escaped quote does not end the
            // string and colons inside names or text values are never counted.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == ':') {
            ++members;
        }
    }
    return members;
}

// Object members as parsed, where a repeated name counts once.
qsizetype membersParsed(const QJsonValue& value) {
    // Counts the members of every object at any depth, searching arrays too, so the total equals
    // membersWritten only when no object repeats a name.
    qsizetype members = 0;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        members += object.size();
        for (const QJsonValue& member : object) {
            members += membersParsed(member);
        }
    } else if (value.isArray()) {
        for (const QJsonValue& element : value.toArray()) {
            members += membersParsed(element);
        }
    }
    return members;
}

std::optional<QJsonObject> objectFrom(const QByteArray& line) {
    // The length is checked before parsing, so an oversized line is refused without being parsed.
    if (line.size() > HelperWire::maxLineLength) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    // The parser keeps the last of members with the same name; a message that names one twice
    // (a second selector after a harmless one) is malformed, not the last one's.
    const QJsonObject object = document.object();
    // Worked example: {"a":1,"b":{"c":2}} has three colons and parses to 2 + 1 = 3 members, so it
    // passes; {"a":1,"a":2} has two colons but parses to 1 member, so it is refused.
    if (membersParsed(object) != membersWritten(line)) {
        return std::nullopt;
    }
    return object;
}

QByteArray lineOf(const QJsonObject& object) {
    // Compact output escapes any newline inside strings, so the trailing "\n" is the only line
    // break and the reader's readLine gets the whole object.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

// Each selector is built once, on first call, and the returned reference stays valid for the rest
// of the program.
const QString& HelperWire::pingSelector() {
    static const QString value = QStringLiteral("pingWithReply:");
    return value;
}
const QString& HelperWire::setSleepDisabledSelector() {
    static const QString value = QStringLiteral("setSleepDisabled:deadline:reply:");
    return value;
}
const QString& HelperWire::setLowPowerModeSelector() {
    static const QString value = QStringLiteral("setLowPowerMode:deadline:reply:");
    return value;
}
const QString& HelperWire::renewLeaseSelector() {
    static const QString value = QStringLiteral("renewLeaseWithDeadline:reply:");
    return value;
}
const QString& HelperWire::revertHeldSelector() {
    static const QString value = QStringLiteral("revertHeldWithReply:");
    return value;
}

QString HelperWire::socketPath(const QString& machService) {
    return platform::XpcService::socketPath(machService);
}

QByteArray HelperWire::encode(const Request& request) {
    // Only the members the selector takes are written: ping and revertHeld carry the selector
    // alone.
    QJsonObject object{{QStringLiteral("selector"), request.selector}};
    if (request.selector == setSleepDisabledSelector() ||
        request.selector == setLowPowerModeSelector()) {
        object.insert(QStringLiteral("enable"), request.enable);
        object.insert(QStringLiteral("deadline"), deadlineValue(request.deadline));
    } else if (request.selector == renewLeaseSelector()) {
        object.insert(QStringLiteral("deadline"), deadlineValue(request.deadline));
    }
    return lineOf(object);
}

QByteArray HelperWire::encodeVersion(std::int64_t version) {
    return lineOf(QJsonObject{{QStringLiteral("version"), static_cast<qint64>(version)}});
}

QByteArray HelperWire::encodeReply(const HelperReply& reply) {
    return lineOf(QJsonObject{{QStringLiteral("status"), reply.status},
                              {QStringLiteral("message"), reply.message}});
}

std::optional<HelperWire::Request> HelperWire::decodeRequest(const QByteArray& line) {
    const auto object = objectFrom(line);
    if (!object) {
        return std::nullopt;
    }
    // The defaults false and 0 stay in place for calls that take no enable or no deadline.
    Request request{object->value(QStringLiteral("selector")).toString(), false, 0};
    const bool takesEnable = request.selector == setSleepDisabledSelector() ||
                             request.selector == setLowPowerModeSelector();
    const bool takesDeadline = takesEnable || request.selector == renewLeaseSelector();
    // Anything but the five selectors is refused here; members other than the ones read below are
    // not looked at.
    if (!takesDeadline && request.selector != pingSelector() &&
        request.selector != revertHeldSelector()) {
        return std::nullopt;
    }
    if (takesEnable) {
        const QJsonValue enable = object->value(QStringLiteral("enable"));
        // enable must be a JSON boolean: 1 or "true" is refused.
        if (!enable.isBool()) {
            return std::nullopt;
        }
        request.enable = enable.toBool();
    }
    if (takesDeadline) {
        const auto deadline = deadlineFrom(object->value(QStringLiteral("deadline")));
        if (!deadline) {
            return std::nullopt;
        }
        request.deadline = *deadline;
    }
    return request;
}

std::optional<std::int64_t> HelperWire::decodeVersion(const QByteArray& line) {
    const auto object = objectFrom(line);
    if (!object) {
        return std::nullopt;
    }
    const QJsonValue version = object->value(QStringLiteral("version"));
    // The version must be a number with no fractional part: 2 passes, 2.5 is refused.
    if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble())) {
        return std::nullopt;
    }
    return version.toInteger();
}

std::optional<HelperReply> HelperWire::decodeReply(const QByteArray& line) {
    const auto object = objectFrom(line);
    if (!object) {
        return std::nullopt;
    }
    const QJsonValue status = object->value(QStringLiteral("status"));
    const QJsonValue message = object->value(QStringLiteral("message"));
    if (!status.isDouble() || !message.isString()) {
        return std::nullopt;
    }
    const double number = status.toDouble();
    // Whole and inside the int32 range are both checked before the cast, so for example 3000000000
    // is refused rather than converted.
    if (number != std::floor(number) || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return HelperReply{static_cast<std::int32_t>(number), message.toString()};
}

void HelperWire::dispatch(const Request& request, WyndlarkHelperProtocol& object,
                          std::function<void(QByteArray)> send) {
    // Captures send by value, so the reply still works when a protocol method answers after
    // dispatch has returned.
    const auto statusReply = [send](std::int32_t status, const QString& message) {
        send(encodeReply(HelperReply{status, message}));
    };
    // Converted once for all branches; ping and revertHeld do not use it.
    const runtime::WallTime deadline = runtime::wallTime(request.deadline);
    if (request.selector == pingSelector()) {
        object.ping([send](std::int64_t version) { send(encodeVersion(version)); });
    } else if (request.selector == setSleepDisabledSelector()) {
        object.setSleepDisabled(request.enable, deadline, statusReply);
    } else if (request.selector == setLowPowerModeSelector()) {
        object.setLowPowerMode(request.enable, deadline, statusReply);
    } else if (request.selector == renewLeaseSelector()) {
        object.renewLease(deadline, statusReply);
    } else if (request.selector == revertHeldSelector()) {
        object.revertHeld(statusReply);
    }
}

} // namespace wyndlark
