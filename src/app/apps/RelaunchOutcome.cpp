/*
 * Turns a relaunch outcome into the message shown to the user, translated in the "RelaunchOutcome"
 * context. Each failure message names the browser, plus the detail or the wait in seconds where
 * there is one. Relaunched and Cancelled give no message.
 */
#include "app/apps/RelaunchOutcome.h"

#include <QCoreApplication>

namespace wyndlark {

namespace {

// A free helper, so every text here is looked up under the same translation context.
QString tr(const char* source) {
    return QCoreApplication::translate("RelaunchOutcome", source);
}

// The waits the texts name.
constexpr int kQuitWaitSeconds = 10;
constexpr int kStartWaitSeconds = 5;

} // namespace

std::optional<QString> RelaunchOutcome::explanation(const QString& browser) const {
    // Every argument goes in one pass: a name or a detail holding "%1" is not filled in again.
    if (const auto* unreadable = as<ArgsUnreadable>()) {
        return tr("Could not read %1's profile arguments (%2), so a relaunch could have opened "
                  "the wrong profile. %1 was not quit.")
            .arg(browser, unreadable->detail);
    }
    if (const auto* failed = as<OpenFailed>()) {
        return tr("%1 quit but could not be relaunched: %2. Open it yourself.")
            .arg(browser, failed->detail);
    }
    // The seconds shown come from the constants above, not from a measured time.
    if (as<DidNotQuit>()) {
        return tr("%1 did not quit within %2 s, so nothing was relaunched. It may still quit "
                  "later. If it does, open it again yourself.")
            .arg(browser, QString::number(kQuitWaitSeconds));
    }
    if (as<NotRunningAfterOpen>()) {
        return tr("%1 quit and was asked to open again, but it was not running after %2 s. Open "
                  "it yourself.")
            .arg(browser, QString::number(kStartWaitSeconds));
    }
    if (as<NotRunning>()) {
        return tr("%1 is not running. Nothing was quit or relaunched.").arg(browser);
    }
    return std::nullopt;
}

} // namespace wyndlark
