/*
 * Parses pmset's printed output into readings for sleep and Low Power Mode. Each reading first
 * splits the output into trimmed, non-blank lines with trimmedLines, then splits each line into
 * fields separated by spaces or tabs with fieldsOf. sleepDisabled scans those lines for its key.
 * lowPowerMode goes through lowPowerModeLine, which follows the section headers so it looks only
 * under Battery Power. Nothing is kept between calls except the static key strings.
 */
#include "app/sleep/PmsetOutput.h"

#include <QStringList>
#include <utility>

namespace wyndlark {

namespace {

bool isLineEnd(QChar c) {
    const char16_t u = c.unicode();
    // The range U+000A to U+000D covers LF, VT, FF and CR. A CRLF pair therefore ends a line at CR
    // and again at LF, and the empty piece between them is dropped as blank.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isHorizontalSpace(QChar c) {
    // Trimming treats any Unicode space separator, such as U+00A0, as white space. fieldsOf splits
    // only on ASCII space and tab, so a non-breaking space inside a line stays within its field.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The output's lines, each trimmed of horizontal white space; blank lines dropped.
QStringList trimmedLines(const QString& output) {
    QStringList lines;
    qsizetype start = 0;
    const auto take = [&](qsizetype end) {
        while (start < end && isHorizontalSpace(output.at(start))) {
            ++start;
        }
        while (end > start && isHorizontalSpace(output.at(end - 1))) {
            --end;
        }
        if (end > start) {
            lines << output.mid(start, end - start);
        }
    };
    for (qsizetype i = 0; i < output.size(); ++i) {
        if (isLineEnd(output.at(i))) {
            take(i);
            start = i + 1;
        }
    }
    // The last line has no line end after it, so it is taken here. When the output ends in a line
    // end, this piece is empty and gets dropped.
    take(output.size());
    return lines;
}

QStringList fieldsOf(const QString& line) {
    QStringList fields;
    QString field;
    for (const QChar c : line) {
        if (c == u' ' || c == u'\t') {
            if (!field.isEmpty()) {
                fields << std::exchange(field, {});
            }
        } else {
            field += c;
        }
    }
    if (!field.isEmpty()) {
        fields << field;
    }
    return fields;
}

// The key and value of the first lowpowermode line, else of the first powermode line, in the
// Battery Power section of `pmset -g custom`.
std::optional<std::pair<QString, QString>> lowPowerModeLine(const QString& output) {
    static const QString lowPowerMode = QStringLiteral("lowpowermode");
    static const QString powerMode = QStringLiteral("powermode");
    bool inBattery = false;
    std::optional<QString> lowPowerModeValue;
    std::optional<QString> powerModeValue;
    for (const QString& line : trimmedLines(output)) {
        // A line ending in a colon is a section header. Only "Battery Power:" switches reading on;
        // any other header, such as "AC Power:", switches it off.
        if (line.endsWith(u':')) {
            inBattery = line == u"Battery Power:";
            continue;
        }
        if (!inBattery) {
            continue;
        }
        const QStringList fields = fieldsOf(line);
        if (fields.isEmpty()) {
            continue;
        }
        // A key standing alone on its line gets an empty value, which lowPowerMode later reports
        // as "no value".
        const QString value = fields.size() > 1 ? fields.at(1) : QString();
        if (fields.at(0) == lowPowerMode && !lowPowerModeValue) {
            lowPowerModeValue = value;
        } else if (fields.at(0) == powerMode && !powerModeValue) {
            powerModeValue = value;
        }
    }
    if (lowPowerModeValue) {
        return std::pair{lowPowerMode, *lowPowerModeValue};
    }
    if (powerModeValue) {
        return std::pair{powerMode, *powerModeValue};
    }
    return std::nullopt;
}

} // namespace

std::optional<bool> PmsetOutput::sleepDisabled(const QString& output) {
    static const QString key = QStringLiteral("SleepDisabled");
    for (const QString& line : trimmedLines(output)) {
        // startsWith only filters out lines cheaply. The field check below still rejects a line
        // whose first field is longer, such as SleepDisabledX, and a key with no value.
        if (!line.startsWith(key)) {
            continue;
        }
        const QStringList fields = fieldsOf(line);
        if (fields.size() < 2 || fields.at(0) != key) {
            continue;
        }
        if (fields.at(1) == u"1") {
            return true;
        }
        if (fields.at(1) == u"0") {
            return false;
        }
        // The first matching line decides. A value such as 2 yields no reading, even if a later
        // line reads 1.
        return std::nullopt;
    }
    return std::nullopt;
}

std::expected<bool, QString> PmsetOutput::lowPowerMode(const QString& output) {
    const auto line = lowPowerModeLine(output);
    if (!line) {
        return std::unexpected(
            QStringLiteral("no lowpowermode or powermode line under Battery Power"));
    }
    const auto& [key, value] = *line;
    if (value == u"1") {
        return true;
    }
    if (value == u"0") {
        return false;
    }
    // powermode 2 gets its own message. Any other value gets the generic one: lowpowermode 3 gives
    // "lowpowermode under Battery Power has value 3, not 0 or 1".
    if (key == u"powermode" && value == u"2") {
        return std::unexpected(QStringLiteral(
            "powermode 2 under Battery Power is High Power, not Low Power Mode on or off"));
    }
    return std::unexpected(
        key + QStringLiteral(" under Battery Power has ") +
        (value.isEmpty() ? QStringLiteral("no value") : QStringLiteral("value ") + value) +
        QStringLiteral(", not 0 or 1"));
}

} // namespace wyndlark
