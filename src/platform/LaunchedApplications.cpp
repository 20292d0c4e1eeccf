#include "platform/LaunchedApplications.h"
#include "runtime/posix/ProcessDescriptor.h"

#include "platform/PlatformRoot.h"
#include "platform/SimState.h"
#include "runtime/posix/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <algorithm>
#include <csignal>

namespace wyndlark::platform {

namespace {

// Fields of /proc/<pid>/stat after the command name, counted from the state (field 3).
constexpr qsizetype kStateIndex = 0;
constexpr qsizetype kStartTimeIndex = 19;

SimState records(const QString& root) {
    return SimState(QString::fromLatin1(LaunchedApplication::kConcern), root);
}

} // namespace

QString LaunchedApplications::folder(const QString& root) {
    return records(root).folder();
}

std::optional<std::uint64_t> LaunchedApplications::startTicksOf(qint32 pid) {
    if (pid < 1) {
        return std::nullopt;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray text = stat.readAll();
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    if (fields.size() <= kStartTimeIndex || fields[kStateIndex] == "Z" ||
        fields[kStateIndex] == "X") {
        return std::nullopt;
    }
    bool ok = false;
    const std::uint64_t ticks = fields[kStartTimeIndex].toULongLong(&ok);
    return ok ? std::optional(ticks) : std::nullopt;
}

std::vector<LaunchedApplication> LaunchedApplications::running() {
    std::vector<LaunchedApplication> applications;
    const SimState state = records(platform::root());
    const QStringList names =
        QDir(state.folder()).entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString& name : names) {
        const auto object = state.read(name);
        const auto application = object ? LaunchedApplication::fromJson(*object) : std::nullopt;
        if (application && !isTerminated(*application)) {
            applications.push_back(*application);
        }
    }
    std::sort(applications.begin(), applications.end(), [](const auto& a, const auto& b) {
        return std::tie(a.startTicks, a.pid) < std::tie(b.startTicks, b.pid);
    });
    return applications;
}

bool LaunchedApplications::isTerminated(const LaunchedApplication& application) {
    return startTicksOf(application.pid) != application.startTicks;
}

bool LaunchedApplications::terminate(const LaunchedApplication& application) {
    // Through a descriptor of the process, checked after it was opened: a signal sent by pid
    // could reach a stranger that took the pid in between.
    const UniqueFd process(runtime::posix::openProcessDescriptor(application.pid));
    return process.isValid() && !isTerminated(application) &&
           runtime::posix::signalThroughDescriptor(process.get(), SIGTERM) == 0;
}

} // namespace wyndlark::platform
