#include "platform/machine/MachineLayout.h"

#include "platform/AppService.h"
#include "platform/ConsoleUser.h"
#include "platform/LookSettings.h"
#include "platform/Preferences.h"
#include "platform/machine/AudioDevices.h"
#include "platform/machine/DisplayPanel.h"
#include "platform/machine/DockerDesktop.h"
#include "platform/machine/InputDevices.h"
#include "platform/machine/KeyboardHardware.h"
#include "platform/machine/LaunchdDomain.h"
#include "platform/machine/LidSwitch.h"
#include "platform/machine/PowerSettings.h"
#include "platform/machine/SimulatedPower.h"
#include "platform/machine/WorkspaceApps.h"
#include "runtime/Text.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark::platform {

namespace {

const QStringList& layoutFolders() {
    static const QStringList folders = {
        QStringLiteral("/usr/bin"),
        QStringLiteral("/bin"),
        QStringLiteral("/usr/sbin"),
        QStringLiteral("/var/run"),
        QStringLiteral("/var/db"),
        QStringLiteral("/etc/sudoers.d"),
        QStringLiteral("/Library/LaunchDaemons"),
        QStringLiteral("/sim"),
        QStringLiteral("/sim/faults"),
    };
    return folders;
}

QString describeLease(const QString& root) {
    QFile file(root + QStringLiteral("/var/db/wyndlark/lease.json"));
    if (!file.exists()) {
        return QStringLiteral("lease none");
    }
    const QJsonObject lease = file.open(QIODevice::ReadOnly)
                                  ? QJsonDocument::fromJson(file.readAll()).object()
                                  : QJsonObject();
    const QJsonValue sleep = lease.value(QStringLiteral("sleepDisabled"));
    const QJsonValue lowPower = lease.value(QStringLiteral("lowPower"));
    const QJsonValue deadline = lease.value(QStringLiteral("deadline"));
    if (!sleep.isBool() || !lowPower.isBool() || !deadline.isDouble()) {
        return QStringLiteral("lease unreadable");
    }
    const auto until = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(deadline.toDouble() * 1000.0), QTimeZone::utc());
    return QStringLiteral("lease sleep %1, low power %2, until %3")
        .arg(sleep.toBool() ? u"true" : u"false", lowPower.toBool() ? u"true" : u"false",
             until.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
}

// The processes of this user that are stopped (SIGSTOP), from the host's process table: the
// processes of the simulated machine are real ones.
QString describeStoppedProcesses() {
    QStringList stopped;
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric) {
            continue;
        }
        struct stat info {};
        const QByteArray folder = QFile::encodeName(QStringLiteral("/proc/") + name);
        if (::stat(folder.constData(), &info) != 0 || info.st_uid != ::getuid()) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/") + name + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = stat.readAll();
        const qsizetype end = text.lastIndexOf(')');
        if (end >= 0 && end + 2 < text.size() && text.at(end + 2) == 'T') {
            stopped << QString::number(pid);
        }
    }
    return QStringLiteral("stopped pids ") +
           (stopped.isEmpty() ? QStringLiteral("none") : stopped.join(u' '));
}

// The jobs loaded in the users' GUI domains, with what the supervisor saw of their runs.
QStringList describeLaunchdJobs(const QString& root) {
    QStringList lines;
    const QStringList domains = QDir(root + QStringLiteral("/sim/launchd"))
                                    .entryList({QStringLiteral("gui-*")}, QDir::Dirs);
    for (QString folder : domains) {
        const LaunchdDomain domain(root, folder.replace(u'-', u'/'));
        for (const auto& loaded : domain.jobs()) {
            const auto status = domain.status(loaded);
            QString line = QStringLiteral("launchd job ") + domain.name() + u'/' + loaded.job.label;
            if (loaded.job.startInterval) {
                line += QStringLiteral(" every ") + QString::number(*loaded.job.startInterval) +
                        QStringLiteral(" s");
            }
            line += QStringLiteral(", runs ") + QString::number(status.runs) +
                    (status.pid ? QStringLiteral(", running") : QStringLiteral(", not running"));
            lines << line;
        }
    }
    if (lines.isEmpty()) {
        lines << QStringLiteral("launchd jobs none");
    }
    return lines;
}

QString describeValue(const PropertyListValue& value) {
    if (const auto* boolean = value.as<bool>()) {
        return *boolean ? QStringLiteral("true") : QStringLiteral("false");
    }
    if (const auto* integer = value.as<qint64>()) {
        return QString::number(*integer);
    }
    if (const auto* real = value.as<double>()) {
        return text::describe(*real);
    }
    if (const auto* string = value.as<QString>()) {
        return text::quoted(*string);
    }
    return value.as<PropertyListValue::Array>() ? QStringLiteral("(array)")
                                                : QStringLiteral("(dictionary)");
}

// One line per preference domain: its keys and values, and whether its file is locked.
QStringList describePreferences(const QString& root) {
    QStringList lines;
    for (const QString& domain : Preferences::domains(root)) {
        QString line = QStringLiteral("preferences ") + domain;
        if (const auto entries = Preferences::stored(root, domain)) {
            QStringList pairs;
            for (const auto& [key, value] : *entries) {
                pairs << key + u'=' + describeValue(value);
            }
            line += pairs.isEmpty() ? QStringLiteral(" (empty)") : u' ' + pairs.join(u' ');
        } else {
            line += QStringLiteral(" (unreadable)");
        }
        if (Preferences::isLocked(root, domain)) {
            line += QStringLiteral(" (locked)");
        }
        lines << line;
    }
    if (lines.isEmpty()) {
        lines << QStringLiteral("preferences none");
    }
    return lines;
}

} // namespace

QString createLayout(const QString& root) {
    for (const auto& folder : layoutFolders()) {
        if (!QDir().mkpath(root + folder)) {
            return QStringLiteral("could not create ") + root + folder;
        }
    }
    return {};
}

QString installStandIns(const QString& standIns, const QString& root) {
    const QDir source(standIns);
    QDirIterator it(standIns, QDir::Files | QDir::Executable, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = root + u'/' + source.relativeFilePath(from);
        if (!QDir().mkpath(QFileInfo(to).absolutePath())) {
            return QStringLiteral("could not create the folder of ") + to;
        }
        // Copy beside and rename over, so a stand-in that is running keeps its own file.
        const QString staged = to + QStringLiteral(".installing");
        QFile::remove(staged);
        if (!QFile::copy(from, staged) ||
            !QFile::setPermissions(staged, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::ExeOther) ||
            ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(to).constData()) !=
                0) {
            QFile::remove(staged);
            return QStringLiteral("could not install ") + to;
        }
    }
    return {};
}

QStringList describeMachine(const QString& root) {
    QStringList lines;
    if (!QDir(root).exists()) {
        lines << QStringLiteral("(not initialised: run wyndlark-sim init)");
        return lines;
    }
    const PowerSettings power = PowerSettings::read(root);
    lines << QStringLiteral("SleepDisabled %1").arg(power.sleepDisabled ? 1 : 0);
    lines << QStringLiteral("lowpowermode %1").arg(power.lowPowerOnBattery ? 1 : 0);
    lines << describeLease(root);
    const auto console = ConsoleUser::current(root);
    lines << QStringLiteral("console user ") + (!console ? QStringLiteral("none")
                                                : console->name == u"loginwindow"
                                                    ? console->name
                                                    : QString::number(console->uid));
    lines << QStringLiteral("helper ") + AppService::describeHelper(root);
    lines << describeStoppedProcesses();
    lines << describeLaunchdJobs(root);
    lines << LidSwitch::describe(root);
    lines << DisplayPanel::describe(root);
    lines << KeyboardHardware::describe(root);
    lines << AudioDevices::describe(root);
    lines << InputDevices::describe(root);
    lines << SimulatedPower::describe(root);
    lines << describePreferences(root);
    lines << WorkspaceApps::describe(root);
    lines << DockerDesktop::describe(root, DockerDesktop::defaultSocketPath());
    lines << LookSettings::describe(root);
    return lines;
}

} // namespace wyndlark::platform
