/*
 * Parses networksetup text. The output is split into non-empty lines, which are then scanned. Each
 * Hardware Port line decides whether the Device lines after it count. The preferred-networks
 * header must come first for its list to be read. The current-network marker is searched anywhere
 * in the whole trimmed output.
 */
#include "app/network/HardwarePortsParser.h"

namespace wyndlark {

namespace {

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    // Line feed, vertical tab, form feed, carriage return, next line, and the Unicode line and
    // paragraph separators.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isSpaceOrTab(QChar c) {
    return c == u' ' || c == u'\t';
}

QString trimSpacesAndTabs(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isSpaceOrTab(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin).toString();
}

// Whitespace and line breaks, as Unicode defines them.
QString trimWhitespaceAndNewlines(const QString& text) {
    return text.trimmed();
}

// Blank lines vanish, so "a\n\nb" gives two lines. anyBreak chooses between the wide break set and
// line feed alone.
QStringList nonEmptyLines(const QString& text, bool anyBreak) {
    QStringList lines;
    QString line;
    for (const QChar c : text) {
        if (anyBreak ? isLineBreak(c) : c == u'\n') {
            if (!line.isEmpty()) {
                lines << std::exchange(line, {});
            }
        } else {
            line += c;
        }
    }
    if (!line.isEmpty()) {
        lines << line;
    }
    return lines;
}

bool isWiFiPort(const QString& name) {
    // Exact names are checked first, then a case-insensitive substring.
    return name == u"Wi-Fi" || name == u"AirPort" || name.toLower().contains(u"wi-fi");
}

} // namespace

std::optional<QString> HardwarePortsParser::wifiInterface(const QString& text) {
    static const QString port = QStringLiteral("Hardware Port:");
    static const QString device = QStringLiteral("Device:");
    bool inWiFi = false;
    for (const QString& raw : nonEmptyLines(text, true)) {
        const QString line = trimSpacesAndTabs(raw);
        if (line.startsWith(port)) {
            // Every port header resets the flag, so Device lines under a non-Wi-Fi port are
            // skipped.
            inWiFi = isWiFiPort(trimSpacesAndTabs(QStringView(line).mid(port.size())));
        } else if (inWiFi && line.startsWith(device)) {
            const QString name = trimSpacesAndTabs(QStringView(line).mid(device.size()));
            // A Wi-Fi port with an empty device name does not end the search; a later Wi-Fi port
            // can still match.
            if (!name.isEmpty()) {
                return name;
            }
        }
    }
    return std::nullopt;
}

std::optional<QStringList> HardwarePortsParser::preferredNetworks(const QString& text) {
    const QStringList lines = nonEmptyLines(text, false);
    // The header line is not trimmed, so leading spaces before it make the result absent.
    if (lines.isEmpty() || !lines.front().startsWith(u"Preferred networks on")) {
        return std::nullopt;
    }
    QStringList networks;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Lines that hold only spaces or tabs are dropped after trimming.
        if (QString name = trimSpacesAndTabs(lines.at(i)); !name.isEmpty()) {
            networks << std::move(name);
        }
    }
    return networks;
}

std::optional<QString> HardwarePortsParser::currentNetwork(const QString& text) {
    static const QString marker = QStringLiteral("Current Wi-Fi Network:");
    const QString output = trimWhitespaceAndNewlines(text);
    // The first occurrence wins, and any text before it is ignored.
    const qsizetype at = output.indexOf(marker);
    if (at < 0) {
        return std::nullopt;
    }
    // Everything after the marker, trimmed of spaces and tabs, is the name. The earlier whole-text
    // trim has already removed a trailing line feed.
    QString name = trimSpacesAndTabs(QStringView(output).mid(at + marker.size()));
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

} // namespace wyndlark
