#pragma once

#include "app/alerts/PhoneAlert.h"
#include "runtime/Clock.h"

#include <QString>
#include <QTimeZone>
#include <functional>

namespace wyndlark {

// The sentences of the phone alerts.
class PhoneAlertText {
public:
    // Localizes an English text; the English text is the key.
    using Localize = std::function<QString(const QString&)>;

    PhoneAlertText() = delete;

    // The sentence for an alert, localized, with its percent (0 when it has none) filled in.
    [[nodiscard]] static QString body(const PhoneAlert& alert, const Localize& localize);
    // The time of day as "HH:MM" in `timeZone`.
    [[nodiscard]] static QString clockText(runtime::WallTime time, const QTimeZone& timeZone);
    // A printf-style format filled in one pass: each "%@" takes the next text, each "%lld" the next
    // number, "%%" is a percent sign. What the values hold is never read as a format.
    [[nodiscard]] static QString format(const QString& format, const QStringList& texts,
                                        const QList<qint64>& numbers = {});
};

} // namespace wyndlark
