#pragma once

#include "helperkit/HelperReply.h"
#include "helperkit/WyndlarkHelperProtocol.h"
#include "platform/xpc/XpcService.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace wyndlark {

// How the helper protocol travels over the stand-in for its XPC service: a Unix stream socket at
// <platform root>/var/run/<service>.sock, one request per connection, one compact JSON object per
// line each way:
//   {"selector":"setSleepDisabled:deadline:reply:","enable":true,"deadline":1800000000}
//   -> {"status":0,"message":""}
//   {"selector":"pingWithReply:"} -> {"version":2}
// A deadline that is not finite travels as the text "nan", "inf" or "-inf", which JSON numbers
// cannot carry.
struct HelperWire {
    struct Request {
        QString selector;
        bool enable = false;
        // Seconds since 1970, as the wire carries it: 0 for none.
        double deadline = 0;
        bool operator==(const Request&) const = default;
    };

    [[nodiscard]] static const QString& pingSelector();
    [[nodiscard]] static const QString& setSleepDisabledSelector();
    [[nodiscard]] static const QString& setLowPowerModeSelector();
    [[nodiscard]] static const QString& renewLeaseSelector();
    [[nodiscard]] static const QString& revertHeldSelector();

    // Longest line either side reads; a peer that sends more is cut off.
    static constexpr qsizetype maxLineLength = platform::XpcService::maxMessageLength;

    [[nodiscard]] static QString socketPath(const QString& machService);

    // Each encoder gives one line, ending with "\n".
    [[nodiscard]] static QByteArray encode(const Request& request);
    [[nodiscard]] static QByteArray encodeVersion(std::int64_t version);
    [[nodiscard]] static QByteArray encodeReply(const HelperReply& reply);

    // Absent for anything that is not exactly one of the five calls with its arguments, and for a
    // line longer than maxLineLength or one that names a member twice.
    [[nodiscard]] static std::optional<Request> decodeRequest(const QByteArray& line);
    [[nodiscard]] static std::optional<std::int64_t> decodeVersion(const QByteArray& line);
    [[nodiscard]] static std::optional<HelperReply> decodeReply(const QByteArray& line);

    // Calls the matching method of `object` with the request's deadline as a moment; its reply
    // goes to `send` as an encoded line.
    static void dispatch(const Request& request, WyndlarkHelperProtocol& object,
                         std::function<void(QByteArray)> send);
};

} // namespace wyndlark
