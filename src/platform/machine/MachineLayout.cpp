#include "platform/machine/MachineLayout.h"

#include "platform/AppService.h"
#include "platform/ConsoleUser.h"
#include "platform/LookSettings.h"
#include "platform/Preferences.h"
#include "platform/ScreenNotches.h"
#include "platform/StateFile.h"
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
#include <QJsonObject>
#include <QTimeZone>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wyndlark::platform {

namespace {

// Paths relative to the root, joined to it by plain concatenation, so each must begin with a
// slash; mkpath makes missing parents, so the order of the list does not matter.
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

// Reads lease.json under the machine's database folder. A missing file is the normal "lease none",
// but a file that lacks any of the three fields with the right JSON type is an error.
std::expected<QString, QString> describeLease(const QString& root) {
    const QString path = root + QStringLiteral("/var/db/wyndlark/lease.json");
    const auto stored = StateFile::readObject(path);
    if (!stored) {
        return std::unexpected(stored.error());
    }
    // The read succeeded but found no stored object.
    if (!*stored) {
        return QStringLiteral("lease none");
    }
    const QJsonObject& lease = **stored;
    const QJsonValue sleep = lease.value(QStringLiteral("sleepDisabled"));
    const QJsonValue lowPower = lease.value(QStringLiteral("lowPower"));
    const QJsonValue deadline = lease.value(QStringLiteral("deadline"));
    if (!sleep.isBool() || !lowPower.isBool() || !deadline.isDouble()) {
        return std::unexpected(path + QStringLiteral(" holds no lease"));
    }
    // The deadline is in seconds since the epoch and may be fractional; for example 12.25 becomes
    // 12250 ms. The cast truncates any rest below a millisecond, and the time is printed in UTC.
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
        // Entries such as "self" fail the number conversion and are skipped.
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric) {
            continue;
        }
        struct stat info {};
        const QByteArray folder = QFile::encodeName(QStringLiteral("/proc/") + name);
        // Only processes whose /proc folder is owned by the real user id of this process are
        // counted.
        if (::stat(folder.constData(), &info) != 0 || info.st_uid != ::getuid()) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/") + name + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = stat.readAll();
        // The command name in parentheses may itself hold spaces or ")". The state letter stands
        // two characters after the last ")", so "42 (a) b) T 1" gives 'T', a stopped process.
        const qsizetype end = text.lastIndexOf(')');
        if (end >= 0 && end + 2 < text.size() && text.at(end + 2) == 'T') {
            stopped << QString::number(pid);
        }
    }
    return QStringLiteral("stopped pids ") +
           (stopped.isEmpty() ? QStringLiteral("none") : stopped.join(u' '));
}

// The jobs loaded in the users' GUI domains, with what the supervisor saw of their runs.
std::expected<QStringList, QString> describeLaunchdJobs(const QString& root) {
    QStringList lines;
    // Each GUI domain has a folder named like "gui-501".
    const QStringList domains = QDir(root + QStringLiteral("/sim/launchd"))
                                    .entryList({QStringLiteral("gui-*")}, QDir::Dirs);
    for (QString folder : domains) {
        // The loop variable is a copy, so replacing the dash turns "gui-501" into the domain name
        // "gui/501" without touching the list.
        const LaunchdDomain domain(root, folder.replace(u'-', u'/'));
        const auto jobs = domain.jobs();
        if (!jobs) {
            return std::unexpected(jobs.error().text);
        }
        for (const auto& loaded : *jobs) {
            const auto status = domain.status(loaded);
            if (!status) {
                return std::unexpected(status.error().text);
            }
            QString line = QStringLiteral("launchd job ") + domain.name() + u'/' + loaded.job.label;
            // A job without a start interval gets no " every" part.
            if (loaded.job.startInterval) {
                line += QStringLiteral(" every ") + QString::number(*loaded.job.startInterval) +
                        QStringLiteral(" s");
            }
            line += QStringLiteral(", runs ") + QString::number(status->runs) +
                    (status->pid ? QStringLiteral(", running") : QStringLiteral(", not running"));
            lines << line;
        }
    }
    if (lines.isEmpty()) {
        lines << QStringLiteral("launchd jobs none");
    }
    return lines;
}

// Checks the scalar types in turn. Arrays and dictionaries are not expanded, and any value that is
// not an array is shown as a dictionary.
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
        // A domain that cannot be read is marked on its line and does not fail the description,
        // unlike the other parts.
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

// One line, with `prefix` before it, as a part of the description.
std::expected<QStringList, QString> asLines(const std::expected<QString, QString>& line,
                                            const QString& prefix = {}) {
    // Passes the error through unchanged, so asLines fits a single-line describer into the list of
    // parts.
    if (!line) {
        return std::unexpected(line.error());
    }
    return QStringList{prefix + *line};
}

} // namespace

QString createLayout(const QString& root) {
    for (const auto& folder : layoutFolders()) {
        // The first folder that cannot be made stops the loop, and the folders made before it
        // stay.
        if (!QDir().mkpath(root + folder)) {
            return QStringLiteral("could not create ") + root + folder;
        }
    }
    return {};
}

QString installStandIns(const QString& standIns, const QString& root) {
    const QDir source(standIns);
    // Only executable files are taken, from any depth of the tree.
    QDirIterator it(standIns, QDir::Files | QDir::Executable, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = root + u'/' + source.relativeFilePath(from);
        if (!QDir().mkpath(QFileInfo(to).absolutePath())) {
            return QStringLiteral("could not create the folder of ") + to;
        }
        // Copy beside and rename over, so a stand-in that is running keeps its own file.
        const QString staged = to + QStringLiteral(".installing");
        // Clears a staged copy left over from an earlier run that failed.
        QFile::remove(staged);
        // Permissions are set to 0755. rename then replaces any existing file in one step, so the
        // target path always names either the old or the new file.
        if (!QFile::copy(from, staged) ||
            !QFile::setPermissions(staged, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::ExeOther) ||
            ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(to).constData()) !=
                0) {
            // Removes the partial copy, and the first failure ends the install.
            QFile::remove(staged);
            return QStringLiteral("could not install ") + to;
        }
    }
    return {};
}

std::expected<QStringList, QString> describeMachine(const QString& root) {
    QStringList lines;
    // A root that does not exist is reported as a line, not as an error.
    if (!QDir(root).exists()) {
        lines << QStringLiteral("(not initialised: run wyndlark-sim init)");
        return lines;
    }
    const auto power = PowerSettings::read(root);
    if (!power) {
        return std::unexpected(power.error());
    }
    lines << QStringLiteral("SleepDisabled %1").arg(power->sleepDisabled ? 1 : 0);
    lines << QStringLiteral("lowpowermode %1").arg(power->lowPowerOnBattery ? 1 : 0);
    const auto lease = describeLease(root);
    if (!lease) {
        return std::unexpected(lease.error());
    }
    lines << *lease;
    const auto console = ConsoleUser::stored(root);
    if (!console) {
        return std::unexpected(console.error());
    }
    const auto& user = *console;
    // With no console user the line says "none"; the login window is shown by its name, and any
    // other user by its uid.
    lines << QStringLiteral("console user ") + (!user ? QStringLiteral("none")
                                                : user->name == u"loginwindow"
                                                    ? user->name
                                                    : QString::number(user->uid));
    // Each part in turn; the first that cannot be read ends the description with its error.
    const std::vector<std::function<std::expected<QStringList, QString>()>> parts = {
        [&] { return asLines(AppService::describeHelper(root), QStringLiteral("helper ")); },
        [] { return asLines(describeStoppedProcesses()); },
        [&] { return describeLaunchdJobs(root); },
        [&] { return asLines(LidSwitch::describe(root)); },
        [&] { return DisplayPanel::describe(root); },
        [&] { return KeyboardHardware::describe(root); },
        [&] { return AudioDevices::describe(root); },
        [&] { return asLines(InputDevices::describe(root)); },
        [&] { return SimulatedPower::describe(root); },
        [&] { return describePreferences(root); },
        [&] { return WorkspaceApps::describe(root); },
        [&] { return DockerDesktop::describe(root, DockerDesktop::defaultSocketPath()); },
        [&] { return LookSettings::describe(root); },
        [&] { return ScreenNotches::describe(root); },
    };
    // Parts run in list order; lines from earlier parts are discarded when a later part fails.
    for (const auto& part : parts) {
        const auto described = part();
        if (!described) {
            return std::unexpected(described.error());
        }
        lines << *described;
    }
    return lines;
}

} // namespace wyndlark::platform
