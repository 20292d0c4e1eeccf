#pragma once

#include "app/apps/BrowserProcessControlling.h"
#include "runtime/Clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <optional>

namespace wyndlark {

// A process's command line as one text that splits back into exactly its arguments: read from
// the kernel's argument vector (/proc/<pid>/cmdline), not from a listing that joins the words
// with spaces and so loses where a word such as "--profile-directory=Profile 1" ends.
class ProcessCommandLine {
public:
    static constexpr runtime::Seconds kReadTimeout{5};

    // Reads a whole file, failing with an error number (runtime::posix::readFile by default).
    using FileReader = std::function<std::expected<QByteArray, int>(const QByteArray& path)>;

    ProcessCommandLine() = delete;

    // The words joined by spaces, each quoted for a shell where it needs it, so that
    // ChromiumFlags::tokenize gives every word back unchanged.
    [[nodiscard]] static QString shellQuoted(const QStringList& words);
    // The words of a cmdline file's contents; absent when they are not valid UTF-8.
    [[nodiscard]] static std::optional<QStringList> words(const QByteArray& argumentVector);

    // The command line of `pid`, quoted. A process that has ended gives an empty text. The read
    // runs on a worker thread: the file of a process can block its reader, and then the read
    // fails at `timeout` on `clock` (the worker is left to finish, and its result is dropped).
    // `procRoot` is where the process table lies; anything there but a regular file (a FIFO put
    // in its place) is refused at once. `readFile` stands in for the kernel's read, which only a
    // stuck process makes wait.
    [[nodiscard]] static QCoro::Task<std::expected<QString, BrowserProcessError>>
    read(qint32 pid, runtime::Clock& clock, runtime::Seconds timeout = kReadTimeout,
         QString procRoot = QStringLiteral("/proc"), FileReader readFile = {});
};

} // namespace wyndlark
