/*
 * Turns each case of the hotspot password problem into its text for three places: a full
 * explanation, a status-menu line that starts with the warning sign, and an optional settings
 * notice. Each method checks Error, then Missing, and treats whatever remains as Unreadable; only
 * Error carries its own text, which is appended.
 */
#include "app/keychain/HotspotPasswordProblem.h"

namespace wyndlark {

namespace {

// The warning sign alone, without a variation selector, then a space.
const QString kWarning = QString(QChar(0x26A0)) + QLatin1Char(' ');

} // namespace

QString HotspotPasswordProblem::explanation() const {
    if (const auto* error = as<Error>()) {
        return QStringLiteral("The hotspot password can't be read: ") + error->text;
    }
    if (as<Missing>()) {
        return QStringLiteral("No hotspot password is saved. Enter it in Settings.");
    }
    // Reached only for Unreadable, the one case left.
    return QStringLiteral("This build of Wyndlark can't read the saved hotspot password (it was "
                          "saved by another build, or the login keychain is locked). Enter it "
                          "again in Settings.");
}

QString HotspotPasswordProblem::menuLine() const {
    if (const auto* error = as<Error>()) {
        return kWarning + QStringLiteral("Hotspot password unreadable: ") + error->text;
    }
    if (as<Missing>()) {
        return kWarning + QStringLiteral("Hotspot password not saved: enter it in Settings");
    }
    return kWarning +
           QStringLiteral("Hotspot password unreadable by this build: enter it again in Settings");
}

// Missing gives no notice; Error and Unreadable each give one.
std::optional<QString> HotspotPasswordProblem::settingsNotice() const {
    if (const auto* error = as<Error>()) {
        return QStringLiteral("The saved password can't be read: ") + error->text;
    }
    if (as<Missing>()) {
        return std::nullopt;
    }
    return QStringLiteral("Not needed if this Mac has joined this hotspot before: Wyndlark uses "
                          "the password macOS keeps. The one saved here was saved by another "
                          "build and can't be read.");
}

} // namespace wyndlark
