/*
 * Moves the simulated machine's hardware, applications and look settings from wyndlark-sim's
 * command line. Each command checks its own words, using number() for ranged values and onOff()
 * for switches. Malformed input is answered with usage(). Otherwise the command hands one change
 * to a platform state class at root() and turns its result into the exit status through outcome()
 * or fail(). The app launch and docker desktop start commands print the new process id on standard
 * output instead. deviceUsageText() gives the syntax these parsers accept, and initDevices() is
 * the part `init` runs.
 */
#include "platform/sim/DeviceCommands.h"
#include "platform/sim/SimOutput.h"

#include "platform/LookSettings.h"
#include "platform/MenuBarItems.h"
#include "platform/PlatformRoot.h"
#include "platform/RunningApplication.h"
#include "platform/ScreenNotches.h"
#include "platform/machine/AudioDevices.h"
#include "platform/machine/DisplayPanel.h"
#include "platform/machine/DockerDesktop.h"
#include "platform/machine/InputDevices.h"
#include "platform/machine/KeyboardHardware.h"
#include "platform/machine/LidSwitch.h"
#include "platform/machine/WorkspaceApps.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <cmath>

namespace wyndlark::platform::sim {

namespace {

// A level from 0 to 1, or a count of seconds from 0 up, as typed.
std::optional<double> number(const QString& text, double low, double high) {
    // Both bounds are inclusive: with low 0 and high 1, "0.5" gives 0.5 and "1" gives 1, while
    // "1.5" or "abc" gives nullopt. A text that parses to infinity or NaN is also refused by the
    // isfinite check.
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> onOff(const QString& text) {
    // Only the exact lowercase words match; "On" or "yes" gives nullopt, which callers turn into
    // usage().
    if (text == u"on") {
        return true;
    }
    if (text == u"off") {
        return false;
    }
    return std::nullopt;
}

runtime::WallTime wallNow() {
    // Milliseconds since the epoch become seconds with a fraction, so 1500 ms gives 1.5.
    return runtime::wallTime(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

} // namespace

QString deviceUsageText() {
    return QStringLiteral(
        "  lid close|open|unreadable|message\n"
        "                              move the lid; message: a notification without a change\n"
        "  app install BUNDLE --name NAME [--policy regular|accessory|prohibited] [--path P]\n"
        "              -- CMD...       install an application, its bundle at P (by default\n"
        "                              <root>/Applications/NAME.app)\n"
        "  app launch|quit BUNDLE      start the installed application, or ask it to quit\n"
        "  audio add UID [--volume V] [--muted] | remove UID | default UID\n"
        "  display brightness V|sleep|wake\n"
        "  system version N            the macOS major version the machine runs\n"
        "  keyboard level V|suppressed on|off|dimmed on|off|encoding SELECTOR ENCODING|none"
        "|remove\n"
        "  input idle SECONDS|active   how long the user has been away\n"
        "  docker desktop start|quit | run ID | stop ID | socket regular|symlink|remove\n"
        "  appearance light|dark       the appearance the views draw in\n"
        "  accessibility reduce-motion|contrast on|off\n"
        "                              the display options Reduce Motion, Increase Contrast\n"
        "  screen notch WxH|none [--screen N]\n"
        "                              a notch in a screen's top edge (0 is the primary)\n"
        "  menubar add NAME X WIDTH [--screen N] | remove NAME\n"
        "                              another application's status item in a menu bar\n");
}

QString initDevices(const QString& root) {
    // Returns a null QString when the libraries were installed, and the installer's error text
    // otherwise.
    const auto installed = DisplayPanel::installLibraries(root);
    return installed ? QString() : installed.error();
}

int appearance(const QStringList& args) {
    if (args.size() != 1 || (args.front() != u"light" && args.front() != u"dark")) {
        return usage();
    }
    return outcome(LookSettings::update(
        root(), [&](LookSettings& settings) { settings.appearance = args.front(); }));
}

int accessibility(const QStringList& args) {
    // The size test comes first, so an empty or overlong list yields nullopt and the `!on` check
    // below stops before args.front() is read.
    const auto on = args.size() == 2 ? onOff(args.at(1)) : std::nullopt;
    if (!on || (args.front() != u"reduce-motion" && args.front() != u"contrast")) {
        return usage();
    }
    const bool motion = args.front() == u"reduce-motion";
    return outcome(LookSettings::update(root(), [&](LookSettings& settings) {
        (motion ? settings.reduceMotion : settings.increaseContrast) = *on;
    }));
}

int screen(const QStringList& args) {
    if ((args.size() != 2 && args.size() != 4) || args.at(0) != u"notch") {
        return usage();
    }
    // Without --screen the command works on screen 0; with it, any non-negative integer is
    // accepted.
    int index = 0;
    if (args.size() == 4) {
        bool ok = false;
        index = args.at(3).toInt(&ok);
        if (args.at(2) != u"--screen" || !ok || index < 0) {
            return usage();
        }
    }
    std::optional<QSizeF> notch;
    if (args.at(1) != u"none") {
        // "30x20" splits into two sides and gives a 30 by 20 notch. "30", "30x" and "30x20x5" fail
        // because a side is missing, empty or extra. Each side must lie between 1 and 10000.
        const QStringList sides = args.at(1).split(u'x');
        const auto width = sides.size() == 2 ? number(sides.at(0), 1, 10000) : std::nullopt;
        const auto height = sides.size() == 2 ? number(sides.at(1), 1, 10000) : std::nullopt;
        if (!width || !height) {
            return usage();
        }
        notch = QSizeF(*width, *height);
    }
    return outcome(ScreenNotches::update(root(), [&](ScreenNotches& notches) {
        // "none" with --screen removes only that screen's notch; "none" alone removes the notches
        // of every screen.
        if (notch) {
            notches.notches[index] = *notch;
        } else if (args.size() == 4) {
            notches.notches.erase(index);
        } else {
            notches.notches.clear();
        }
    }));
}

int menubar(const QStringList& args) {
    // remove needs just the name; erasing a name that is not in the map changes nothing in it.
    if (args.size() == 2 && args.at(0) == u"remove") {
        return outcome(MenuBarItems::update(
            root(), [&](MenuBarItems& items) { items.items.erase(args.at(1)); }));
    }
    if ((args.size() != 4 && args.size() != 6) || args.at(0) != u"add" || args.at(1).isEmpty()) {
        return usage();
    }
    // X may be negative, down to -100000, and WIDTH may be 0. Both are parsed before --screen is
    // checked but tested after it, so any bad part gives usage().
    const auto x = number(args.at(2), -100000, 100000);
    const auto width = number(args.at(3), 0, 100000);
    int screen = 0;
    if (args.size() == 6) {
        bool ok = false;
        screen = args.at(5).toInt(&ok);
        if (args.at(4) != u"--screen" || !ok || screen < 0) {
            return usage();
        }
    }
    if (!x || !width) {
        return usage();
    }
    return outcome(MenuBarItems::update(root(), [&](MenuBarItems& items) {
        // Adding a name that is already there replaces its position, width and screen.
        items.items[args.at(1)] = MenuBarItems::Item{*x, *width, screen};
    }));
}

int lid(const QStringList& args) {
    if (args.size() != 1) {
        return usage();
    }
    const QString& what = args.front();
    if (what == u"close" || what == u"open") {
        // close stores true and open stores false as the clamshell state; unreadable passes
        // nullopt instead of a value.
        return outcome(LidSwitch::setClamshellState(root(), QJsonValue(what == u"close")));
    }
    if (what == u"unreadable") {
        return outcome(LidSwitch::setClamshellState(root(), std::nullopt));
    }
    if (what == u"message") {
        return outcome(LidSwitch::postMessage(root()));
    }
    return usage();
}

int app(const QStringList& args) {
    if (args.size() == 2 && args.at(0) == u"launch") {
        const auto pid = WorkspaceApps::launch(root(), args.at(1));
        if (!pid) {
            return fail(pid.error());
        }
        QTextStream(stdout) << *pid << "\n";
        return 0;
    }
    if (args.size() == 2 && args.at(0) == u"quit") {
        const auto asked = WorkspaceApps::quit(root(), args.at(1));
        return asked ? 0 : fail(asked.error());
    }
    if (args.size() < 2 || args.at(0) != u"install") {
        return usage();
    }
    const QString bundleId = args.at(1);
    WorkspaceApps::Installed application;
    qsizetype i = 2;
    // Options are read up to "--", each taking its value from the next word. An option without a
    // value, an unknown word, or a policy other than the three falls to usage(). Repeating an
    // option keeps its last value.
    for (; i < args.size() && args.at(i) != u"--"; ++i) {
        if (args.at(i) == u"--name" && i + 1 < args.size()) {
            application.name = args.at(++i);
        } else if (args.at(i) == u"--path" && i + 1 < args.size()) {
            application.path = args.at(++i);
        } else if (args.at(i) == u"--policy" && i + 1 < args.size()) {
            const QString policy = args.at(++i);
            if (policy == u"regular") {
                application.activationPolicy = RunningApplication::kRegular;
            } else if (policy == u"accessory") {
                application.activationPolicy = RunningApplication::kAccessory;
            } else if (policy == u"prohibited") {
                application.activationPolicy = RunningApplication::kProhibited;
            } else {
                return usage();
            }
        } else {
            return usage();
        }
    }
    // For `install B --name N -- /bin/sh -c x`, the loop stops at i = 4 and the command is /bin/sh
    // -c x. With no "--" the loop ends at args.size(), mid() gives an empty list, and the check
    // below refuses it.
    application.command = args.mid(i + 1);
    if (i >= args.size() || application.command.isEmpty() || application.name.isEmpty()) {
        return usage();
    }
    return outcome(WorkspaceApps::install(root(), bundleId, application));
}

int audio(const QStringList& args) {
    if (args.size() == 2 && args.at(0) == u"remove") {
        return outcome(AudioDevices::remove(root(), args.at(1)));
    }
    if (args.size() == 2 && args.at(0) == u"default") {
        return outcome(AudioDevices::setDefault(root(), args.at(1)));
    }
    if (args.size() < 2 || args.at(0) != u"add") {
        return usage();
    }
    // A device added without options is at half volume and not muted. --muted and --volume may
    // come in any order, and --volume must lie in 0 to 1.
    double volume = 0.5;
    bool muted = false;
    for (qsizetype i = 2; i < args.size(); ++i) {
        if (args.at(i) == u"--muted") {
            muted = true;
        } else if (args.at(i) == u"--volume" && i + 1 < args.size()) {
            const auto level = number(args.at(++i), 0, 1);
            if (!level) {
                return usage();
            }
            volume = *level;
        } else {
            return usage();
        }
    }
    return outcome(
        AudioDevices::add(root(), args.at(1), static_cast<float>(volume), muted, std::nullopt));
}

int display(const QStringList& args) {
    if (args.size() == 2 && args.at(0) == u"brightness") {
        // Brightness is a level from 0 to 1, narrowed to float for the panel.
        const auto level = number(args.at(1), 0, 1);
        return level ? outcome(DisplayPanel::setBrightness(root(), static_cast<float>(*level)))
                     : usage();
    }
    if (args.size() == 1 && (args.at(0) == u"sleep" || args.at(0) == u"wake")) {
        return outcome(DisplayPanel::setAsleep(root(), args.at(0) == u"sleep"));
    }
    return usage();
}

int systemInfo(const QStringList& args) {
    if (args.size() != 2 || args.at(0) != u"version") {
        return usage();
    }
    bool ok = false;
    // Any integer toInt accepts is stored; a word that is not one gives usage().
    const int major = args.at(1).toInt(&ok);
    return ok ? outcome(DisplayPanel::setSystemMajorVersion(root(), major)) : usage();
}

int keyboard(const QStringList& args) {
    if (args.size() == 1 && args.at(0) == u"remove") {
        return outcome(KeyboardHardware::remove(root()));
    }
    if (args.size() == 2 && args.at(0) == u"level") {
        const auto level = number(args.at(1), 0, 1);
        return level ? outcome(KeyboardHardware::setLevel(root(), static_cast<float>(*level)))
                     : usage();
    }
    if (args.size() == 2 && (args.at(0) == u"suppressed" || args.at(0) == u"dimmed")) {
        const auto on = onOff(args.at(1));
        if (!on) {
            return usage();
        }
        return outcome(args.at(0) == u"suppressed" ? KeyboardHardware::setSuppressed(root(), *on)
                                                   : KeyboardHardware::setDimmed(root(), *on));
    }
    if (args.size() == 3 && args.at(0) == u"encoding") {
        // The word none clears the encoding for that selector instead of storing the text "none".
        const std::optional<QString> encoding =
            args.at(2) == u"none" ? std::nullopt : std::optional<QString>(args.at(2));
        return outcome(KeyboardHardware::setEncoding(root(), args.at(1), encoding));
    }
    return usage();
}

int input(const QStringList& args) {
    if (args.size() == 1 && args.at(0) == u"active") {
        return outcome(InputDevices::setActive(root()));
    }
    if (args.size() == 2 && args.at(0) == u"idle") {
        // The idle time is passed along with the current wall time from wallNow(); a negative
        // value or one above 1e9 seconds gives usage().
        const auto seconds = number(args.at(1), 0, 1e9);
        return seconds
                   ? outcome(InputDevices::setIdle(root(), runtime::Seconds(*seconds), wallNow()))
                   : usage();
    }
    return usage();
}

int docker(const QStringList& args) {
    const QString socket = DockerDesktop::defaultSocketPath();
    if (args.size() == 2 && args.at(0) == u"desktop" && args.at(1) == u"start") {
        // Docker Desktop's engine is this same executable run as `docker engine SOCKET`, which
        // lands in the engine branch below with the socket path every docker command uses.
        const QStringList engine = {QCoreApplication::applicationFilePath(),
                                    QStringLiteral("docker"), QStringLiteral("engine"), socket};
        const auto pid = DockerDesktop::start(root(), engine, socket);
        if (!pid) {
            return fail(pid.error());
        }
        QTextStream(stdout) << *pid << "\n";
        return 0;
    }
    if (args.size() == 2 && args.at(0) == u"desktop" && args.at(1) == u"quit") {
        return outcome(DockerDesktop::quit(root()));
    }
    if (args.size() == 2 && args.at(0) == u"run") {
        return outcome(DockerDesktop::run(root(), args.at(1)));
    }
    if (args.size() == 2 && args.at(0) == u"stop") {
        return outcome(DockerDesktop::stop(root(), args.at(1)));
    }
    if (args.size() == 2 && args.at(0) == u"socket" &&
        (args.at(1) == u"regular" || args.at(1) == u"symlink" || args.at(1) == u"remove")) {
        // The socket commands act on the default socket path directly and do not pass root().
        return outcome(DockerDesktop::replaceSocket(socket, args.at(1)));
    }
    // The engine of a started Docker Desktop; not for people.
    if (args.size() == 2 && args.at(0) == u"engine") {
        // The engine's exit status is whatever serveEngine returns.
        return DockerDesktop::serveEngine(root(), args.at(1));
    }
    return usage();
}

} // namespace wyndlark::platform::sim
