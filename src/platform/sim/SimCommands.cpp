/*
 * Dispatches wyndlark-sim's commands and implements the ones that set up and inspect the simulated
 * machine: init, show, console, fault and launchd. run first offers the command name to the
 * network, shell and application tables, then to its own map, so a name found in an earlier table
 * is never looked up later. init builds the platform root in a fixed order and stops at the first
 * error, and then fills in the console user, power settings and initial power only where they are
 * still absent. launchd hooks SIGTERM and SIGINT to a socket pair read by the Qt event loop, which
 * stops the supervisor and then quits.
 */
#include "platform/sim/SimCommands.h"

#include "platform/sim/ApplicationCommands.h"
#include "platform/sim/DeviceCommands.h"
#include "platform/sim/LaunchdSupervisor.h"
#include "platform/sim/NetworkCommands.h"
#include "platform/sim/ShellCommands.h"
#include "platform/sim/SimOutput.h"

#include "platform/ConsoleUser.h"
#include "platform/PlatformRoot.h"
#include "platform/machine/MachineLayout.h"
#include "platform/machine/PowerSettings.h"
#include "runtime/posix/ReplaceFile.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <functional>
#include <map>
#include <sys/socket.h>
#include <unistd.h>

namespace wyndlark::platform::sim {

namespace {

// The stand-in commands are built into a tree beside this tool, laid out like a platform root.
QString standInTree() {
    // A directory beside the running executable wins over the one recorded in the build
    // configuration, so an installed tool uses its own copy.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/stand-ins");
    return QDir(beside).exists()
               ? beside
               : QString::fromUtf8(build::kToolsDir) + QStringLiteral("/stand-ins");
}

} // namespace

QString usageText() {
    return QStringLiteral(
               "usage: wyndlark-sim <command> [arguments]\n"
               "  init                        create the platform root (WYNDLARK_PLATFORM_ROOT) "
               "and install\n"
               "                              the stand-in commands into it\n"
               "  show                        print the state of the simulated machine\n"
               "  console UID|loginwindow     log a user in at the console, or show the login "
               "window\n"
               "  fault COMMAND JSON|clear    make a stand-in command (pmset, codesign, ...) "
               "misbehave:\n"
               "                              JSON is one rule or a list of rules with the keys "
               "args,\n"
               "                              times, delay, hang, ignoreSigterm, status, stdout, "
               "stderr\n"
               "                              and the command's own keys\n"
               "  launchd                     run the machine's launchd until stopped (SIGTERM, "
               "SIGINT):\n"
               "                              the registered helper daemon and the loaded agents\n"
               "  battery P [--charging]      the internal battery at P percent, on the charger "
               "or not\n"
               "  battery unreadable [--charging]\n"
               "                              a battery whose charge cannot be read\n"
               "  battery none                a machine without a battery\n"
               "  thermal nominal|fair|serious|critical\n"
               "                              the machine's thermal state\n"
               "  prefs set DOMAIN KEY -bool|-int|-string|-data VALUE\n"
               "                              (data in base64)\n"
               "  prefs delete DOMAIN KEY     change another application's preferences\n"
               "  prefs lock DOMAIN           make a domain's preference file read-only\n") +
           deviceUsageText() + networkUsageText() + shellUsageText() + applicationUsageText();
}

// Each handler receives the arguments that follow the command name and returns the exit status.
int run(const QString& command, const QStringList& args) {
    static const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {QStringLiteral("init"), init},
        {QStringLiteral("show"), show},
        {QStringLiteral("console"), console},
        {QStringLiteral("fault"), fault},
        {QStringLiteral("launchd"), launchd},
        {QStringLiteral("lid"), lid},
        {QStringLiteral("app"), app},
        {QStringLiteral("audio"), audio},
        {QStringLiteral("display"), display},
        {QStringLiteral("system"), systemInfo},
        {QStringLiteral("keyboard"), keyboard},
        {QStringLiteral("input"), input},
        {QStringLiteral("docker"), docker},
        {QStringLiteral("battery"), battery},
        {QStringLiteral("thermal"), thermal},
        {QStringLiteral("prefs"), prefs},
        {QStringLiteral("appearance"), appearance},
        {QStringLiteral("accessibility"), accessibility},
        {QStringLiteral("screen"), screen},
        {QStringLiteral("menubar"), menubar},
    };
    // Wi-Fi, the wired link and Location Services.
    if (const auto network = networkCommand(command)) {
        // The other tables are searched in this order before the local map, so the first table
        // that knows a name handles it.
        return (*network)(args);
    }
    if (const auto shell = shellCommand(command)) {
        return (*shell)(args);
    }
    if (const auto application = applicationCommand(command)) {
        return (*application)(args);
    }
    const auto found = commands.find(command);
    if (found == commands.end()) {
        // Unknown names print the message and the full usage text to stderr and return 64.
        QTextStream(stderr) << "wyndlark-sim: unknown command " << command << "\n" << usageText();
        return 64;
    }
    return found->second(args);
}

int init(const QStringList&) {
    const QString machine = root();
    // Each step runs only if every earlier one returned an empty error string; the first non-empty
    // one is reported and the rest are skipped.
    QString error = createLayout(machine);
    if (error.isEmpty()) {
        error = installStandIns(standInTree(), machine);
    }
    if (error.isEmpty()) {
        error = initDevices(machine);
    }
    if (!error.isEmpty()) {
        return fail(error);
    }
    // Whoever sets the machine up sits at its console until told otherwise.
    if (!QFile::exists(ConsoleUser::file(machine)) &&
        !ConsoleUser::set(machine, static_cast<unsigned>(::getuid()))) {
        // The console user is written only when its file is absent, so running init again keeps
        // whoever is logged in now.
        return fail(QStringLiteral("could not write ") + ConsoleUser::file(machine));
    }
    if (!QFile::exists(PowerSettings::file(machine))) {
        // An update that changes nothing is used only to create the power settings file when it is
        // missing; an existing file is left alone.
        if (const auto written = PowerSettings::update(machine, [](PowerSettings&) {}); !written) {
            return fail(written.error());
        }
    }
    // A laptop on its charger, neither hot nor cold, until told otherwise.
    if (const auto power = initialPower(machine); !power) {
        return fail(power.error());
    }
    // Reached only when every step succeeded, and prints the root that was set up.
    QTextStream(stdout) << "platform root: " << machine << "\n";
    return 0;
}

int show(const QStringList&) {
    // Nothing is shown of a machine whose state cannot all be read: a part shown with its
    // defaults would pass for the machine's state.
    const auto machine = describeMachine(root());
    // The network lines are read only after the machine's description succeeded, and either
    // failure prints no lines at all.
    if (!machine) {
        return fail(machine.error());
    }
    const auto network = describeNetwork(root());
    if (!network) {
        return fail(network.error());
    }
    QTextStream out(stdout);
    out << "platform root: " << root() << "\n";
    // The machine lines come first, then the network lines, each after the root line.
    for (const auto& line : *machine + *network) {
        out << line << "\n";
    }
    return 0;
}

int console(const QStringList& args) {
    if (args.size() != 1) {
        return usage();
    }
    std::optional<unsigned> uid;
    // "loginwindow" leaves uid empty, which ConsoleUser::set receives as no user at the console.
    if (args.front() != u"loginwindow") {
        bool ok = false;
        // toUInt rejects negative and non-numeric text, so "-1" or "root" give usage.
        uid = args.front().toUInt(&ok);
        if (!ok) {
            return usage();
        }
    }
    return ConsoleUser::set(root(), uid)
               ? 0
               : fail(QStringLiteral("could not write ") + ConsoleUser::file(root()));
}

int fault(const QStringList& args) {
    // The name becomes part of a file path, and this pattern has no '/', so the rule file always
    // lands directly in sim/faults.
    static const QRegularExpression commandName(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (args.size() != 2 || !commandName.match(args.front()).hasMatch()) {
        return usage();
    }
    const QString file =
        root() + QStringLiteral("/sim/faults/") + args.front() + QStringLiteral(".json");
    if (args.at(1) == u"clear") {
        // Succeeds when the file was removed or was not there to begin with; only a file that
        // remains counts as failure.
        return QFile::remove(file) || !QFile::exists(file)
                   ? 0
                   : fail(QStringLiteral("could not remove ") + file);
    }
    QJsonParseError error{};
    // Only the JSON syntax is checked here; the rule keys are not validated, and the parsed
    // document is written back out through toJson.
    const QJsonDocument rules = QJsonDocument::fromJson(args.at(1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        return fail(QStringLiteral("the fault is not JSON: ") + error.errorString());
    }
    if (!runtime::posix::replaceFile(file, rules.toJson(), runtime::posix::FileMode::standard)) {
        return fail(QStringLiteral("could not write ") + file);
    }
    return 0;
}

namespace {

// SIGTERM and SIGINT reach the event loop through this pair: a handler may only write.
int g_signalPipe[2] = {-1, -1};

// Only the write end is used here, and one byte per signal is enough for the notifier to wake the
// loop.
void onStopSignal(int) {
    const char byte = 1;
    (void)!::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int launchd(const QStringList& args) {
    if (!args.isEmpty()) {
        return usage();
    }
    // SOCK_CLOEXEC keeps both ends out of the processes the supervisor starts; the handlers are
    // installed only after the pair exists, so they never write to -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        return fail(QStringLiteral("could not watch for signals"));
    }
    struct sigaction action {};
    // sa_flags stays zero, and both signals share this handler.
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    LaunchdSupervisor supervisor(root(), ::getuid(), QProcessEnvironment::systemEnvironment());
    QObject::connect(&supervisor, &LaunchdSupervisor::note, [](const QString& line) {
        QTextStream(stdout) << "launchd: " << line << Qt::endl;
    });
    // Queued, so quit runs from the event loop after the emitting call has returned, not inside
    // the supervisor's own call chain.
    QObject::connect(&supervisor, &LaunchdSupervisor::stopped, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    QSocketNotifier stopRequest(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopRequest, &QSocketNotifier::activated, [&supervisor] {
        // Reading the byte empties the socket so the notifier does not fire again for the same
        // signal.
        char byte = 0;
        (void)!::read(g_signalPipe[0], &byte, 1);
        supervisor.stop();
    });
    // The signal handlers are already in place here, so a signal during startup waits in the
    // socket and stops the supervisor once the loop runs.
    if (const auto started = supervisor.start(); !started) {
        return fail(started.error());
    }
    QTextStream(stdout) << "launchd: running the jobs of " << root() << Qt::endl;
    // Returns once stopped has triggered quit, and the tool then exits with 0 whatever the exit
    // code of the loop.
    QCoreApplication::exec();
    return 0;
}

} // namespace wyndlark::platform::sim
