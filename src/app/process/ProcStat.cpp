/*
 * Reads one process's /proc/<pid>/stat entry, parses it and turns its start time in clock ticks
 * into a start identity. read opens and drains the file, retrying on EINTR, and hands the bytes to
 * parse. identity divides by the system's tick rate, which is looked up once.
 */
#include "app/process/ProcStat.h"

#include "runtime/posix/UniqueFd.h"

#include <QList>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace wyndlark {

namespace {

// Fields after the command name, counted from the state (field 3 of the file).
constexpr qsizetype kStateIndex = 0;
constexpr qsizetype kPpidIndex = 1;
// The start time is field 22 of the file, so a line needs at least 20 fields after the name.
constexpr qsizetype kStartTimeIndex = 19;

std::uint64_t ticksPerSecond() {
    static const std::uint64_t hz = [] {
        const long value = ::sysconf(_SC_CLK_TCK);
        // Falls back to 100 ticks per second when sysconf gives no positive rate.
        return value > 0 ? static_cast<std::uint64_t>(value) : 100u;
    }();
    return hz;
}

} // namespace

std::expected<ProcStat, int> ProcStat::read(qint32 pid) {
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/stat";
    int opened = -1;
    do {
        opened = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        return std::unexpected(errno);
    }
    const UniqueFd fd(opened);
    QByteArray text;
    std::array<char, 1024> buffer{};
    // Reads until end of file; only a read of 0 bytes ends the loop, not a short read.
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n > 0) {
            text.append(buffer.data(), n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return std::unexpected(errno);
        }
    }
    auto parsed = parse(text);
    if (!parsed) {
        // A text that does not parse is reported as EIO, so every failure stays an error number.
        return std::unexpected(EIO);
    }
    return *parsed;
}

std::optional<ProcStat> ProcStat::parse(const QByteArray& text) {
    const qsizetype open = text.indexOf(" (");
    // For "7 (a) b) S 1 ..." open is 1 and close is the last ')', so the name is "a) b" and the
    // fields start at "S".
    const qsizetype close = text.lastIndexOf(')');
    if (open <= 0 || close < open) {
        return std::nullopt;
    }
    bool ok = false;
    ProcStat stat;
    stat.pid = text.left(open).toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    stat.name = QString::fromUtf8(text.mid(open + 2, close - open - 2));
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    if (fields.size() <= kStartTimeIndex || fields[kStateIndex].size() != 1) {
        return std::nullopt;
    }
    stat.state = fields[kStateIndex][0];
    stat.ppid = fields[kPpidIndex].toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    stat.startTicks = fields[kStartTimeIndex].toULongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return stat;
}

ProcessIdentity ProcStat::identity(const QString& bootSession) const {
    return identityAt(startTicks, ticksPerSecond(), bootSession);
}

ProcessIdentity ProcStat::identityAt(std::uint64_t ticks, std::uint64_t ticksPerSecond,
                                     const QString& bootSession) {
    ProcessIdentity identity;
    identity.startedAt = static_cast<qint64>(ticks / ticksPerSecond);
    // For 12345 ticks at 100 per second this gives 123 seconds and 45 * 1000000 / 100 = 450000
    // microseconds.
    identity.startedAtMicros =
        static_cast<qint32>((ticks % ticksPerSecond) * 1000000u / ticksPerSecond);
    identity.bootSession = bootSession;
    return identity;
}

} // namespace wyndlark
