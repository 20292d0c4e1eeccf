#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace wyndlark {

// Reads a build number, the whole number of 1 or more by which builds are ordered, from a value
// of the app policy or from the bundle's own build text. Anything else reads as none.
class BuildNumber {
public:
    BuildNumber() = delete;

    // A JSON value: a Boolean is never a number (true does not read as 1); an integer of 1 or
    // more; a real above 0, below 1e15 and whole; a string as `parse(QString)` reads it.
    [[nodiscard]] static std::optional<qint64> parse(const QJsonValue& value);
    // Text: trimmed of spaces and tabs (not line breaks), then ASCII digits only, without sign,
    // not 0 and within a signed 64-bit integer.
    [[nodiscard]] static std::optional<qint64> parse(const QString& text);
};

} // namespace wyndlark
