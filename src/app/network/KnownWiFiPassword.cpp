/*
 * Reads the password the system saved for a Wi-Fi network. read trims the name, runs the security
 * tool through the given runner with the name as account, and passes the output of a zero exit
 * status to parse, which strips line ends only.
 */
#include "app/network/KnownWiFiPassword.h"

namespace wyndlark {

namespace {

// Covers LF, VT, FF, CR, NEL and the Unicode line and paragraph separators; spaces and tabs stay
// part of the password.
bool isNewline(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

QCoro::Task<std::optional<QString>> KnownWiFiPassword::read(QString ssid, ShellRunner run) {
    const QString name = ssid.trimmed();
    if (name.isEmpty()) {
        co_return std::nullopt;
    }
    auto query = run(QStringLiteral("/usr/bin/security"),
                     {QStringLiteral("find-generic-password"), QStringLiteral("-D"),
                      QStringLiteral("AirPort network password"), QStringLiteral("-a"), name,
                      QStringLiteral("-w")},
                     kTimeout);
    const auto result = co_await query;
    if (!result || result->status != 0) {
        co_return std::nullopt;
    }
    co_return parse(result->standardOutput);
}

std::optional<QString> KnownWiFiPassword::parse(const QString& output) {
    qsizetype begin = 0;
    qsizetype end = output.size();
    while (begin < end && isNewline(output.at(begin))) {
        ++begin;
    }
    while (end > begin && isNewline(output.at(end - 1))) {
        --end;
    }
    if (begin == end) {
        return std::nullopt;
    }
    return output.mid(begin, end - begin);
}

} // namespace wyndlark
