/*
 * Reads and parses a process's /proc/<pid>/stat row, and keeps two process-wide values: the boot
 * identifier and the clock tick rate. read() passes a failed read on as its error number and turns
 * a failed parse into EIO. parse() splits the text around the command name and takes the state,
 * parent pid and start time from the fields after it.
 */
#include "platform/KernelProcess.h"

#include "runtime/posix/ReadFile.h"

#include <QFile>
#include <QList>
#include <unistd.h>

namespace wyndlark::platform {

namespace {

// Fields after the command name, counted from the state (field 3 of the file).
constexpr qsizetype kStateIndex = 0;
constexpr qsizetype kPpidIndex = 1;
// The start time is field 22 of the file, which is index 19 when the state is index 0 (22 - 3).
constexpr qsizetype kStartTimeIndex = 19;

} // namespace

std::expected<KernelProcess, int> KernelProcess::read(qint32 pid) {
    const auto text = runtime::posix::readFile("/proc/" + QByteArray::number(pid) + "/stat");
    if (!text) {
        return std::unexpected(text.error());
    }
    auto parsed = parse(*text);
    if (!parsed) {
        return std::unexpected(EIO);
    }
    return *parsed;
}

std::optional<KernelProcess> KernelProcess::parse(const QByteArray& text) {
    const qsizetype open = text.indexOf(" (");
    const qsizetype close = text.lastIndexOf(')');
    // The check open <= 0 rejects text with no " (" or with nothing before it, and close < open
    // rejects a ')' that comes only before it.
    if (open <= 0 || close < open) {
        return std::nullopt;
    }
    bool ok = false;
    KernelProcess row;
    row.pid = text.left(open).toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    // Example: for "42 (a) b) S ...", open is 2 and close is 8, so the command is the 4 bytes "a)
    // b".
    row.command = text.mid(open + 2, close - open - 2);
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    // At least 20 fields must follow the name, and the state must be exactly one byte.
    if (fields.size() <= kStartTimeIndex || fields[kStateIndex].size() != 1) {
        return std::nullopt;
    }
    row.state = fields[kStateIndex][0];
    row.ppid = fields[kPpidIndex].toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    row.startTicks = fields[kStartTimeIndex].toULongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return row;
}

QString KernelProcess::bootId() {
    // Never destroyed: a worker thread may still ask while the process ends.
    static const auto* id = new QString([] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        if (!file.open(QIODevice::ReadOnly)) {
            // If the file cannot be opened, the empty result is cached too, so no later call tries
            // again.
            return QString();
        }
        return QString::fromUtf8(file.readAll()).trimmed();
    }());
    return *id;
}

std::uint64_t KernelProcess::ticksPerSecond() {
    static const std::uint64_t hz = [] {
        const long value = ::sysconf(_SC_CLK_TCK);
        // Falls back to 100 when sysconf fails or reports zero.
        return value > 0 ? static_cast<std::uint64_t>(value) : 100u;
    }();
    return hz;
}

} // namespace wyndlark::platform
