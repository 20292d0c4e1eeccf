// The pmset stand-in: accepts exactly the command lines the program runs,
//   pmset -a disablesleep 0|1     pmset -b lowpowermode 0|1     pmset -g     pmset -g custom
// and prints the real tool's layouts, with the simulated machine's power settings in them.

#include "platform/commands/StandIn.h"
#include "platform/machine/PowerSettings.h"

#include <QJsonObject>
#include <chrono>

using wyndlark::platform::PowerSettings;
using wyndlark::platform::StandIn;

namespace {

// Gives the "1" or "0" digit that every on/off column in both layouts prints.
const char* flag(bool on) {
    return on ? "1" : "0";
}

// Only two rows change here: SleepDisabled, and the low-power row. That row's key comes from
// settings.lowPowerKey, padded with spaces to 11 characters, so a 9-character key gets two
// trailing spaces. Its value comes from lowPowerOnAC, never from the battery setting. Every other
// row is fixed text.
QString currentlyInUse(const PowerSettings& settings) {
    // The machine runs on its charger; "Currently in use" shows the AC profile.
    return QStringLiteral("System-wide power settings:\n"
                          " SleepDisabled\t\t%1\n"
                          "Currently in use:\n"
                          " standby              1\n"
                          " Sleep On Power Button 1\n"
                          " hibernatefile        /var/vm/sleepimage\n"
                          " powernap             1\n"
                          " networkoversleep     0\n"
                          " disksleep            10\n"
                          " sleep                1\n"
                          " hibernatemode        3\n"
                          " ttyskeepawake        1\n"
                          " displaysleep         10\n"
                          " tcpkeepalive         1\n"
                          " %2         %3\n"
                          " womp                 1\n")
        .arg(QLatin1String(flag(settings.sleepDisabled)), settings.lowPowerKey.leftJustified(11),
             QLatin1String(flag(settings.lowPowerOnAC)));
}

QString customProfiles(const PowerSettings& settings) {
    // Renders one profile block. %3 occurs twice, so powernap and womp always share one value.
    // That value is 1 only when the heading text is exactly "AC Power", so renaming that heading
    // changes both rows.
    const auto profile = [&](const QString& heading, bool lowPower, const char* sleepMinutes) {
        return heading + QStringLiteral(":\n"
                                        " Sleep On Power Button 1\n"
                                        " %1         %2\n"
                                        " standby              1\n"
                                        " ttyskeepawake        1\n"
                                        " hibernatemode        3\n"
                                        " powernap             %3\n"
                                        " hibernatefile        /var/vm/sleepimage\n"
                                        " displaysleep         %4\n"
                                        " womp                 %3\n"
                                        " networkoversleep     0\n"
                                        " sleep                1\n"
                                        " tcpkeepalive         1\n"
                                        " lidwake              1\n"
                                        " disksleep            10\n")
                             .arg(settings.lowPowerKey.leftJustified(11),
                                  QLatin1String(flag(lowPower)),
                                  QLatin1String(heading == u"AC Power" ? "1" : "0"),
                                  QLatin1String(sleepMinutes));
    };
    // The battery block comes first, then the AC block. Display sleep is 2 and 10 minutes. Each
    // block takes its low-power digit from its own setting.
    return profile(QStringLiteral("Battery Power"), settings.lowPowerOnBattery, "2") +
           profile(QStringLiteral("AC Power"), settings.lowPowerOnAC, "10");
}

// The real tool ends this way when it cannot read or change the power-management settings.
int fail(const QString& why) {
    // Errors go to standard error with the tool's prefix. Every read or store failure in main ends
    // with status 1.
    StandIn::err(QStringLiteral("pmset: ") + why + u'\n');
    return 1;
}

int usage() {
    // Reached for any argument list not matched in main, including a final value other than 0 or
    // 1. Nothing is stored in that case.
    StandIn::err(QStringLiteral("Usage: pmset <options>\n"
                                "  pmset -a disablesleep 0|1\n"
                                "  pmset -b lowpowermode 0|1\n"
                                "  pmset -g [custom]\n"));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // When beginInMachine yields a status, main returns it at once without looking at the
    // arguments. Otherwise `rule` is the object the disablesleep branch reads
    // revertSleepDisabledAfter from.
    StandIn command(QStringLiteral(WYNDLARK_STAND_IN_PATH), argc, argv);
    QJsonObject rule;
    if (const auto status = command.beginInMachine(rule)) {
        return *status;
    }
    const QStringList& args = command.arguments();
    const QString& root = command.root();

    // Only the exact lists ["-g"] and ["-g", "custom"] reach the read path. "-g custom x" has
    // three words, so it fails the value check and ends in usage.
    const bool custom = args == QStringList{QStringLiteral("-g"), QStringLiteral("custom")};
    if (custom || args == QStringList{QStringLiteral("-g")}) {
        // If the settings cannot be read, nothing is printed on standard output and the status is
        // 1.
        const auto settings = PowerSettings::read(root);
        if (!settings) {
            return fail(settings.error());
        }
        StandIn::out(custom ? customProfiles(*settings) : currentlyInUse(*settings));
        return 0;
    }
    // Each setting command is exactly three words ending in 0 or 1. For example, "-a disablesleep
    // 2" ends in usage before any state is touched.
    if (args.size() != 3 || (args.at(2) != u"0" && args.at(2) != u"1")) {
        return usage();
    }
    const bool on = args.at(2) == u"1";
    std::expected<void, QString> stored;
    if (args.at(0) == u"-a" && args.at(1) == u"disablesleep") {
        const wyndlark::runtime::Seconds revertAfter(
            rule.value(QStringLiteral("revertSleepDisabledAfter")).toDouble());
        stored = PowerSettings::update(root, [&](PowerSettings& settings) {
            settings.sleepDisabled = on;
            // The old revert time is cleared first, so turning sleep back on drops any pending
            // revert. For example, revertAfter 30 with a call at wall time T stores T plus 30
            // seconds.
            settings.sleepDisabledRevertsAt.reset();
            if (on && revertAfter > wyndlark::runtime::Seconds(0)) {
                settings.sleepDisabledRevertsAt =
                    wyndlark::runtime::WallTime(std::chrono::system_clock::now()) + revertAfter;
            }
        });
    } else if (args.at(0) == u"-b" && args.at(1) == u"lowpowermode") {
        // Only the battery setting is written; no command here changes lowPowerOnAC.
        stored = PowerSettings::update(
            root, [&](PowerSettings& settings) { settings.lowPowerOnBattery = on; });
    } else {
        return usage();
    }
    // Both setting branches assign `stored` before reaching here, so its state reflects the update
    // that just ran.
    return stored ? 0 : fail(stored.error());
}
