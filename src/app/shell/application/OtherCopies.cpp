#include "app/shell/application/OtherCopies.h"

#include "app/modes/HelperRemoveCommand.h"
#include "app/modes/HelperRestoreCommand.h"
#include "app/modes/ResumeFrozenCommand.h"
#include "app/state/Paths.h"
#include "platform/KernelProcess.h"
#include "runtime/posix/FolderEntries.h"
#include "runtime/posix/HomeFolder.h"
#include "runtime/posix/ReadFile.h"
#include "runtime/posix/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace wyndlark {

namespace {

// More than any argument vector or environment the kernel lets a program start with.
constexpr qint64 kMaxVectorBytes = 8 * 1024 * 1024;

std::optional<QByteArray> readEntry(int entry, const char* name) {
    int fd = -1;
    do {
        fd = ::openat(entry, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::nullopt;
    }
    const UniqueFd owned(fd);
    auto contents = runtime::posix::readToEnd(owned.get(), kMaxVectorBytes);
    if (!contents) {
        return std::nullopt;
    }
    return std::move(*contents);
}

// The words of a NUL-separated vector (cmdline, environ).
QList<QByteArray> words(const QByteArray& vector) {
    QList<QByteArray> split = vector.split('\0');
    if (!split.isEmpty() && split.back().isEmpty()) {
        split.pop_back();
    }
    return split;
}

// The real and effective user of a status file's "Uid:" line.
std::optional<std::pair<uid_t, uid_t>> users(const QByteArray& status) {
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith("Uid:")) {
            continue;
        }
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        bool realOk = false;
        bool effectiveOk = false;
        if (fields.size() < 2) {
            return std::nullopt;
        }
        const uint real = fields[0].toUInt(&realOk);
        const uint effective = fields[1].toUInt(&effectiveOk);
        if (!realOk || !effectiveOk) {
            return std::nullopt;
        }
        return std::pair<uid_t, uid_t>{real, effective};
    }
    return std::nullopt;
}

bool sameFile(const platform::FileIdentity& a, const platform::FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}

bool namesACommandMode(const QStringList& arguments) {
    if (arguments.isEmpty()) {
        return false;
    }
    const QString& first = arguments.front();
    return first == QLatin1String(HelperRemoveCommand::mode) ||
           first == QLatin1String(HelperRestoreCommand::mode) ||
           first == QLatin1String(ResumeFrozenCommand::mode);
}

// The same folder by name, or by what the names lead to once links are followed.
bool sameFolder(const QString& a, const QString& b) {
    if (QDir::cleanPath(a) == QDir::cleanPath(b)) {
        return true;
    }
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// The application-support folder of a process with `environment` and `currentFolder`, as
// Paths::fromEnvironment resolves it in that process; empty when it is not this user's standard
// one and WYNDLARK_HOME does not name it.
QString appSupportOf(const QProcessEnvironment& environment, const QString& currentFolder) {
    const QString variable = QStringLiteral("WYNDLARK_HOME");
    const QString named = environment.value(variable);
    if (!named.isEmpty()) {
        QProcessEnvironment resolved;
        resolved.insert(variable, QDir(currentFolder).absoluteFilePath(named));
        return Paths::fromEnvironment(resolved).appSupport;
    }
    // The standard locations lie under the home folder, which HOME decides in each process.
    const QString home =
        runtime::posix::homeFolder(QFile::encodeName(environment.value(QStringLiteral("HOME"))));
    if (!sameFolder(home, runtime::posix::homeFolder())) {
        return {};
    }
    return Paths::standard().appSupport;
}

// How much of a process to read.
enum class Extent {
    // Its start, users and executable: all this process needs of itself.
    identity,
    whole,
};

// The facts of the process behind `entry` (its folder in the table). With `self`, stops as soon
// as the user or the executable differ from its own, which leaves the rest unread: only this
// user's copies of the executable have their argument vector and environment read.
std::optional<OtherCopies::Process> readAt(int entry, qint32 pid, const OtherCopies::Process* self,
                                           Extent extent) {
    OtherCopies::Process process;
    process.pid = pid;
    const auto statText = readEntry(entry, "stat");
    const auto row = statText ? platform::KernelProcess::parse(*statText) : std::nullopt;
    if (!row || row->pid != pid) {
        return std::nullopt;
    }
    process.startTicks = row->startTicks;
    const auto status = readEntry(entry, "status");
    const auto owner = status ? users(*status) : std::nullopt;
    if (!owner) {
        return std::nullopt;
    }
    process.realUser = owner->first;
    process.effectiveUser = owner->second;
    if (self != nullptr &&
        (process.realUser != self->realUser || process.effectiveUser != self->effectiveUser)) {
        return process;
    }
    struct stat running {};
    if (::fstatat(entry, "exe", &running, 0) == 0) {
        process.executable = platform::FileIdentity::of(running);
    }
    if (extent == Extent::identity ||
        (self != nullptr && (!process.executable || !self->executable ||
                             !sameFile(*process.executable, *self->executable)))) {
        return process;
    }
    const auto arguments = readEntry(entry, "cmdline");
    const auto environment = readEntry(entry, "environ");
    QByteArray folder(4096, '\0');
    const ssize_t length = ::readlinkat(entry, "cwd", folder.data(), folder.size());
    if (!arguments || !environment || length <= 0 || length >= folder.size()) {
        return std::nullopt;
    }
    const QList<QByteArray> argv = words(*arguments);
    for (qsizetype i = 1; i < argv.size(); ++i) {
        process.arguments << QString::fromLocal8Bit(argv[i]);
    }
    for (const QByteArray& variable : words(*environment)) {
        const qsizetype equals = variable.indexOf('=');
        if (equals > 0) {
            process.environment.insert(QString::fromLocal8Bit(variable.left(equals)),
                                       QString::fromLocal8Bit(variable.mid(equals + 1)));
        }
    }
    process.currentFolder = QFile::decodeName(folder.left(length));
    return process;
}

std::optional<OtherCopies::Process> readPid(qint32 pid, const OtherCopies::Process* self,
                                            Extent extent) {
    const QByteArray path = "/proc/" + QByteArray::number(pid);
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::nullopt;
    }
    const UniqueFd entry(fd);
    return readAt(entry.get(), pid, self, extent);
}

} // namespace

bool OtherCopies::isEarlierCopy(const Process& other, const Process& self,
                                const QString& appSupport) {
    if (other.pid == self.pid || other.realUser != self.realUser ||
        other.effectiveUser != self.effectiveUser) {
        return false;
    }
    if (!other.executable || !self.executable || !sameFile(*other.executable, *self.executable)) {
        return false;
    }
    if (namesACommandMode(other.arguments)) {
        return false;
    }
    const QString used = appSupportOf(other.environment, other.currentFolder);
    if (used.isEmpty() || !sameFolder(used, appSupport)) {
        return false;
    }
    return other.startTicks < self.startTicks ||
           (other.startTicks == self.startTicks && other.pid < self.pid);
}

std::optional<OtherCopies::Process> OtherCopies::read(qint32 pid) {
    return readPid(pid, nullptr, Extent::whole);
}

std::optional<std::vector<qint32>> OtherCopies::earlierThanThisOne(const QString& appSupport) {
    const auto self = readPid(static_cast<qint32>(::getpid()), nullptr, Extent::identity);
    if (!self) {
        return std::nullopt;
    }
    auto table = runtime::posix::FolderEntries::open(AT_FDCWD, "/proc");
    if (!table) {
        return std::nullopt;
    }
    const auto names = table->names();
    if (!names) {
        return std::nullopt;
    }
    std::vector<qint32> pids;
    for (const QByteArray& name : *names) {
        bool numeric = false;
        const qint32 pid = name.toInt(&numeric);
        if (numeric && pid > 0 && pid != self->pid) {
            pids.push_back(pid);
        }
    }
    std::sort(pids.begin(), pids.end());
    std::vector<qint32> copies;
    for (const qint32 pid : pids) {
        const auto other = readPid(pid, &*self, Extent::whole);
        if (other && isEarlierCopy(*other, *self, appSupport)) {
            copies.push_back(pid);
        }
    }
    return copies;
}

} // namespace wyndlark
