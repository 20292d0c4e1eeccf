#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <expected>
#include <optional>

namespace wyndlark::platform {

// One process's row of the kernel's process table, as /proc/<pid>/stat gives it. The one reader
// of that file: the application's process identities and the simulated machine's records of the
// processes it started both come from here.
struct KernelProcess {
    qint32 pid = 0;
    // The kernel's short command name: the bytes between the first " (" and the last ')'.
    QByteArray command;
    // The state letter: 'R', 'S', 'D', 'T' (stopped), 't' (traced), 'Z' (zombie), 'X' (dead), ...
    char state = '?';
    qint32 ppid = 0;
    // The start, in clock ticks after boot: with the boot identifier it names one process for good.
    std::uint64_t startTicks = 0;

    // Reads the row of `pid`. Fails with the error number of the read (ENOENT or ESRCH: no such
    // process), or EIO when the row does not parse.
    [[nodiscard]] static std::expected<KernelProcess, int> read(qint32 pid);
    // Parses the text of a stat file. The command name may itself hold spaces and parentheses,
    // so the fields are read after the last ')'.
    [[nodiscard]] static std::optional<KernelProcess> parse(const QByteArray& text);

    // The identifier of this boot, read once; empty when it cannot be read.
    [[nodiscard]] static QString bootId();
    // Clock ticks per second of the start times.
    [[nodiscard]] static std::uint64_t ticksPerSecond();
};

} // namespace wyndlark::platform
