#pragma once

#include "app/state/ProcessIdentity.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <expected>
#include <optional>

namespace wyndlark {

// One process's entry in the kernel's process table, as /proc/<pid>/stat gives it.
//
// The start identity is taken from the start time in clock ticks after boot: it is kept as the
// whole seconds and the microseconds since boot in the identity's seconds and microseconds. Not
// since 1970: the kernel's boot time on the wall clock moves whenever the wall clock is stepped,
// and an identity derived from it would stop matching its own process. Within one boot session
// the time since boot is fixed, so the pair with the boot session names one process for good.
// Everything that records or compares identities takes them from here.
struct ProcStat {
    qint32 pid = 0;
    // The kernel's short command name (at most 15 bytes), decoded as UTF-8 with invalid bytes
    // replaced.
    QString name;
    // The kernel's state letter: 'R', 'S', 'D', 'T' (stopped), 't' (stopped by a tracer), 'Z'
    // (zombie), 'X' (dead), ...
    char state = '?';
    qint32 ppid = 0;
    std::uint64_t startTicks = 0;

    // Reads the entry of `pid`. Fails with the error number of the read (ENOENT or ESRCH: no such
    // process), or EIO when the entry does not parse.
    [[nodiscard]] static std::expected<ProcStat, int> read(qint32 pid);
    // Parses the text of a stat file. The command name in parentheses may itself contain spaces
    // and parentheses, so the fields are read after the last ')'.
    [[nodiscard]] static std::optional<ProcStat> parse(const QByteArray& text);

    [[nodiscard]] bool isStopped() const { return state == 'T'; }
    [[nodiscard]] bool hasExited() const { return state == 'Z' || state == 'X'; }

    [[nodiscard]] ProcessIdentity identity(const QString& bootSession) const;
    // The start identity for a start `ticks` clock ticks after boot, at `ticksPerSecond`.
    [[nodiscard]] static ProcessIdentity
    identityAt(std::uint64_t ticks, std::uint64_t ticksPerSecond, const QString& bootSession);
};

} // namespace wyndlark
