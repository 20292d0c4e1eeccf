/*
 * Produces the alert sentences. body picks a localized English sentence for each kind and fills in
 * the battery percent through format. clockText shows an instant as zero-padded hours and minutes.
 * format is a one-pass substitution that reads only its own format string, so inserted values are
 * copied literally.
 */
#include "app/alerts/PhoneAlertText.h"

#include <QDateTime>
#include <cmath>

namespace wyndlark {

QString PhoneAlertText::body(const PhoneAlert& alert, const Localize& localize) {
    // Kinds without a percent ignore it; batteryLow with none shows 0%, while sessionEndedBattery
    // switches to another sentence.
    const qint64 percent = alert.percent.value_or(0);
    switch (alert.kind) {
    case PhoneAlertKind::networkLostNoHotspot:
        return localize(QStringLiteral("Wi-Fi lost and there is no backup hotspot."));
    case PhoneAlertKind::hotspotLost:
        return localize(QStringLiteral("The backup hotspot dropped."));
    case PhoneAlertKind::batteryLow:
        // The localized sentence is the format, so with percent 42 "Battery at %lld%%" becomes
        // "Battery at 42%".
        return format(localize(QStringLiteral("Battery at %lld%%, Low Power Mode is on.")), {},
                      {percent});
    case PhoneAlertKind::sessionEndedBattery:
        if (alert.percent) {
            return format(
                localize(QStringLiteral(
                    "Battery at %lld%%, the session ends and the Mac goes back to sleep.")),
                {}, {percent});
        }
        return localize(QStringLiteral("The battery level cannot be read, the session ends and the "
                                       "Mac goes back to sleep."));
    case PhoneAlertKind::sessionEndedThermal:
        return localize(
            QStringLiteral("The Mac is too hot, the session ends and it goes back to sleep."));
    case PhoneAlertKind::sessionEndedError:
        return localize(QStringLiteral("The session ended because of an error. Check the Mac."));
    case PhoneAlertKind::helperLost:
        return localize(
            QStringLiteral("The helper stopped covering the session, so the Mac may not "
                           "go back to sleep. Check it."));
    case PhoneAlertKind::test:
        return localize(
            QStringLiteral("Test alert. If you read this on your iPhone, alerts work."));
    }
    return {};
}

QString PhoneAlertText::clockText(runtime::WallTime time, const QTimeZone& timeZone) {
    // Seconds are scaled and floored to whole milliseconds, e.g. 1.2345 s gives 1234 ms; floor
    // rounds a negative fraction down, not toward zero.
    const auto milliseconds =
        static_cast<qint64>(std::floor(runtime::secondsSince1970(time) * 1000.0));
    const QTime local = QDateTime::fromMSecsSinceEpoch(milliseconds, timeZone).time();
    // An invalid local time gives "00:00" rather than failing.
    const int hour = local.isValid() ? local.hour() : 0;
    const int minute = local.isValid() ? local.minute() : 0;
    return QStringLiteral("%1:%2")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'));
}

QString PhoneAlertText::format(const QString& format, const QStringList& texts,
                               const QList<qint64>& numbers) {
    QString out;
    qsizetype text = 0;
    qsizetype number = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QStringView rest = QStringView(format).mid(i);
        // This ++i plus the loop's ++i steps over both characters of the placeholder.
        if (rest.startsWith(u"%@")) {
            // A placeholder with no value left produces nothing, and the next values are not
            // shifted.
            out += text < texts.size() ? texts.at(text++) : QString();
            ++i;
        } else if (rest.startsWith(u"%lld")) {
            out += number < numbers.size() ? QString::number(numbers.at(number++)) : QString();
            // Adding 3 here and 1 in the loop steps over the four characters.
            i += 3;
        } else if (rest.startsWith(u"%%")) {
            out += u'%';
            ++i;
        } else {
            // Any other character, a lone "%" included, is copied as it is; e.g. "%@ (event at
            // %@)" with "Hot" and "09:05" gives "Hot (event at 09:05)".
            out += format.at(i);
        }
    }
    return out;
}

} // namespace wyndlark
