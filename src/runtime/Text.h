#pragma once

#include "runtime/Clock.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

// Number and date texts exactly as the system writes them in messages, logs and files.
namespace wyndlark::text {

// The shortest decimal that reads back as the same value, always with a fractional part or an
// exponent: 1.0, 0.75, 1800000000.0, 1e-05, 9.007199254740992e+15, inf, -inf, nan.
[[nodiscard]] QString describe(double value);
// The same for a 32-bit float: 0.1f reads "0.1", not "0.10000000149011612".
[[nodiscard]] QString describe(float value);

// A number cut to its whole part, toward zero, as messages state a count of seconds: "2" for 2.9,
// "0" for -0.5. NaN reads "0"; values beyond a 64-bit integer are clamped to its range.
[[nodiscard]] QString truncated(double value);

// ISO 8601 in UTC without fractional seconds: "2027-01-15T08:00:00Z".
[[nodiscard]] QString iso8601(runtime::WallTime time);
// A date as the system prints one in its own log lines: "2027-01-15 08:00:00 +0000".
[[nodiscard]] QString dateDescription(runtime::WallTime time);

// The instant a strict ISO 8601 text names. Exactly two forms are accepted, both in whole
// seconds with years 1970 to 9999: "2027-01-15T08:00:00Z" and "2027-01-15T10:00:00+02:00".
// Anything else (a fraction, a lower-case t or z, "+0200", the 30th of February, hour 24,
// second 60) is absent rather than guessed at, because state files must never be misread.
[[nodiscard]] std::optional<runtime::WallTime> parseIso8601(QByteArrayView utf8);
[[nodiscard]] std::optional<runtime::WallTime> parseIso8601(const QString& text);

// A text as a quoted, escaped literal: "a\"b\n" for a"b followed by a line feed; control and
// other non-printing characters as \u{hex}.
[[nodiscard]] QString quoted(const QString& value);

// The text with every control character but the tab written as a visible escape: \n, \r, and
// \u followed by four hex digits for the others (\u001b, \u0085), the line and paragraph
// separators included. A log line that quotes a name from outside then stays one line and cannot
// pass for a line of our own. Any other text comes back unchanged.
[[nodiscard]] QString visibleControls(const QString& value);

// The text without the spaces and tabs around it; line breaks stay, as part of what was typed
// or pasted.
[[nodiscard]] QString trimmedSpacesAndTabs(const QString& value);

} // namespace wyndlark::text
