#include "platform/sim/SimCommands.h"

#include "platform/ConsoleUser.h"
#include "platform/MachineLayout.h"
#include "platform/PlatformRoot.h"
#include "platform/PowerSettings.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>
#include <functional>
#include <map>
#include <unistd.h>

namespace wyndlark::platform::sim {

namespace {

int fail(const QString& message) {
    QTextStream(stderr) << "wyndlark-sim: " << message << "\n";
    return 1;
}

int usage() {
    QTextStream(stderr) << usageText();
    return 64;
}

// The stand-in commands are built into a tree beside this tool, laid out like a platform root.
QString standInTree() {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/stand-ins");
    return QDir(beside).exists()
               ? beside
               : QString::fromUtf8(build::kToolsDir) + QStringLiteral("/stand-ins");
}

} // namespace

QString usageText() {
    return QStringLiteral(
        "usage: wyndlark-sim <command> [arguments]\n"
        "  init                        create the platform root (WYNDLARK_PLATFORM_ROOT) and "
        "install\n"
        "                              the stand-in commands into it\n"
        "  show                        print the state of the simulated machine\n"
        "  console UID|loginwindow     log a user in at the console, or show the login window\n"
        "  fault COMMAND JSON|clear    make a stand-in command (pmset, codesign, ...) misbehave:\n"
        "                              JSON is one rule or a list of rules with the keys args,\n"
        "                              times, delay, hang, ignoreSigterm, status, stdout, stderr\n"
        "                              and the command's own keys\n");
}

int run(const QString& command, const QStringList& args) {
    static const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {QStringLiteral("init"), init},
        {QStringLiteral("show"), show},
        {QStringLiteral("console"), console},
        {QStringLiteral("fault"), fault},
    };
    const auto found = commands.find(command);
    if (found == commands.end()) {
        QTextStream(stderr) << "wyndlark-sim: unknown command " << command << "\n" << usageText();
        return 64;
    }
    return found->second(args);
}

int init(const QStringList&) {
    const QString machine = root();
    QString error = createLayout(machine);
    if (error.isEmpty()) {
        error = installStandIns(standInTree(), machine);
    }
    if (!error.isEmpty()) {
        return fail(error);
    }
    // Whoever sets the machine up sits at its console until told otherwise.
    if (!QFile::exists(ConsoleUser::file(machine)) &&
        !ConsoleUser::set(machine, static_cast<unsigned>(::getuid()))) {
        return fail(QStringLiteral("could not write ") + ConsoleUser::file(machine));
    }
    if (!QFile::exists(PowerSettings::file(machine)) &&
        !PowerSettings::update(machine, [](PowerSettings&) {})) {
        return fail(QStringLiteral("could not write ") + PowerSettings::file(machine));
    }
    QTextStream(stdout) << "platform root: " << machine << "\n";
    return 0;
}

int show(const QStringList&) {
    QTextStream out(stdout);
    out << "platform root: " << root() << "\n";
    for (const auto& line : describeMachine(root())) {
        out << line << "\n";
    }
    return 0;
}

int console(const QStringList& args) {
    if (args.size() != 1) {
        return usage();
    }
    std::optional<unsigned> uid;
    if (args.front() != u"loginwindow") {
        bool ok = false;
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
    static const QRegularExpression commandName(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (args.size() != 2 || !commandName.match(args.front()).hasMatch()) {
        return usage();
    }
    const QString file =
        root() + QStringLiteral("/sim/faults/") + args.front() + QStringLiteral(".json");
    if (args.at(1) == u"clear") {
        return QFile::remove(file) || !QFile::exists(file)
                   ? 0
                   : fail(QStringLiteral("could not remove ") + file);
    }
    QJsonParseError error{};
    const QJsonDocument rules = QJsonDocument::fromJson(args.at(1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        return fail(QStringLiteral("the fault is not JSON: ") + error.errorString());
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(rules.toJson()) < 0 || !out.commit()) {
        return fail(QStringLiteral("could not write ") + file);
    }
    return 0;
}

} // namespace wyndlark::platform::sim
