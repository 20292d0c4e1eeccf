/*
 * Describes which lid-close defaults an update changed, for three readers: an English log phrase,
 * a translated notification body and a translated line for the settings view. The two flags are
 * the only state. Each text picks one of three wordings according to which flags are set, and is
 * empty when neither is. The record is stored as a JSON object in which both flags are required.
 */
#include "app/state/LidCloseDefaultsChange.h"

#include "app/state/JsonCodec.h"

#include <QCoreApplication>

namespace wyndlark {

namespace {

// Texts the user sees go through the translation table; the log text stays in English.
QString tr(const char* source) {
    return QCoreApplication::translate("LidCloseDefaultsChange", source);
}

// These texts serve both as the English names in changes() and as the source keys passed to tr.
// The shown names therefore follow the translation table.
const char* const freezeName = "Freeze every other app while the lid is closed";
const char* const muteName = "Mute audio on lid close";

QString quotedName(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

// With both flags set this gives "Freeze every other app while the lid is closed" is now off and
// "Mute audio on lid close" is now on, each name quoted. With neither flag set it gives an empty
// text.
QString LidCloseDefaultsChange::changes() const {
    QStringList parts;
    if (turnedOffFreezeAll) {
        parts.append(quotedName(QString::fromLatin1(freezeName)) + QStringLiteral(" is now off"));
    }
    if (turnedOnMute) {
        parts.append(quotedName(QString::fromLatin1(muteName)) + QStringLiteral(" is now on"));
    }
    return parts.join(QStringLiteral(" and "));
}

QString LidCloseDefaultsChange::notificationBody() const {
    const QString freeze = quotedName(tr(freezeName));
    const QString mute = quotedName(tr(muteName));
    // The case with both flags must be tested first, because each single-flag branch below would
    // also match it.
    if (turnedOffFreezeAll && turnedOnMute) {
        return tr("This update changed two lid-close settings: %1 is now off and %2 is now on. "
                  "To change them back, choose Settings… from the Wyndlark menu bar icon and "
                  "look under Lid-close actions.")
            .arg(freeze, mute);
    }
    if (turnedOffFreezeAll) {
        return tr("This update changed a lid-close setting: %1 is now off. To change it back, "
                  "choose Settings… from the Wyndlark menu bar icon and look under Lid-close "
                  "actions.")
            .arg(freeze);
    }
    if (turnedOnMute) {
        return tr("This update changed a lid-close setting: %1 is now on. To change it back, "
                  "choose Settings… from the Wyndlark menu bar icon and look under Lid-close "
                  "actions.")
            .arg(mute);
    }
    return {};
}

QString LidCloseDefaultsChange::settingsLine() const {
    const QString freeze = quotedName(tr(freezeName));
    const QString mute = quotedName(tr(muteName));
    // The settings line follows the same order of cases as the notification body, but points to
    // the toggles shown below instead of the menu path.
    if (turnedOffFreezeAll && turnedOnMute) {
        return tr("This update changed two lid-close settings: %1 is now off and %2 is now on. "
                  "Both toggles are below.")
            .arg(freeze, mute);
    }
    if (turnedOffFreezeAll) {
        return tr("This update changed a lid-close setting: %1 is now off. The toggle is below.")
            .arg(freeze);
    }
    if (turnedOnMute) {
        return tr("This update changed a lid-close setting: %1 is now on. The toggle is below.")
            .arg(mute);
    }
    return {};
}

std::expected<LidCloseDefaultsChange, DecodingError>
LidCloseDefaultsChange::decode(JsonReader& reader) {
    LidCloseDefaultsChange change;
    // Both keys are required, so a file missing either flag fails as a key not found rather than
    // being read as false.
    reader.require(QStringLiteral("turnedOffFreezeAll"), change.turnedOffFreezeAll);
    reader.require(QStringLiteral("turnedOnMute"), change.turnedOnMute);
    return reader.finish(change);
}

void LidCloseDefaultsChange::encode(JsonWriter& writer) const {
    writer.put(QStringLiteral("turnedOffFreezeAll"), turnedOffFreezeAll);
    writer.put(QStringLiteral("turnedOnMute"), turnedOnMute);
}

} // namespace wyndlark
