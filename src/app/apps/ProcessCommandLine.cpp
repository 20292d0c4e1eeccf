/*
 * Reads a process's argument vector from its cmdline file and turns it into one shell-quoted text.
 * read runs the file read on a detached worker thread. The worker passes the bytes through
 * interpret, which decodes them with words and joins them with shellQuoted, then posts the result
 * to the main thread. A clock timer set to the timeout reports into the same shared Completion,
 * and the timer is cancelled once the wait returns.
 */
#include "app/apps/ProcessCommandLine.h"

#include "runtime/Completion.h"
#include "runtime/MainThread.h"
#include "runtime/Text.h"
#include "runtime/posix/ErrnoText.h"
#include "runtime/posix/ReadFile.h"

#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <thread>

namespace wyndlark {

namespace {

using ReadResult = std::expected<QString, BrowserProcessError>;

// A word stays bare only when every character is an ASCII letter, a digit or one of _@%+=:,./-.
// The empty word returns false, so it is written as '' and survives tokenizing.
bool needsNoQuotes(const QString& word) {
    if (word.isEmpty()) {
        return false;
    }
    for (const QChar c : word) {
        const char16_t unit = c.unicode();
        const bool plain = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                           (unit >= u'0' && unit <= u'9') || QStringView(u"_@%+=:,./-").contains(c);
        if (!plain) {
            return false;
        }
    }
    return true;
}

ReadResult interpret(qint32 pid, const QString& path, const std::expected<QByteArray, int>& read) {
    if (!read) {
        // A process that has gone has no arguments, as a listing of it prints nothing.
        if (read.error() == ENOENT || read.error() == ESRCH) {
            return QString();
        }
        // Any other error names the path and the error number's text.
        return std::unexpected(
            BrowserProcessError{QStringLiteral("could not read %1: %2")
                                    .arg(path, runtime::posix::errnoText(read.error()))});
    }
    const auto words = ProcessCommandLine::words(*read);
    if (!words) {
        return std::unexpected(BrowserProcessError{
            QStringLiteral("the arguments of pid %1 are not valid UTF-8").arg(pid)});
    }
    return ProcessCommandLine::shellQuoted(*words);
}

} // namespace

QString ProcessCommandLine::shellQuoted(const QStringList& words) {
    QStringList quoted;
    for (const QString& word : words) {
        if (needsNoQuotes(word)) {
            quoted << word;
        } else {
            // Inside single quotes everything is literal but the single quote itself, which
            // closes the quotes, is given escaped, and opens them again.
            QString inner = word;
            // For example, it's becomes 'it'\''s', which ChromiumFlags::tokenize reads back as
            // it's.
            inner.replace(u'\'', QStringLiteral("'\\''"));
            quoted << u'\'' + inner + u'\'';
        }
    }
    return quoted.join(u' ');
}

std::optional<QStringList> ProcessCommandLine::words(const QByteArray& argumentVector) {
    // Without this, splitting an empty vector would give one empty word instead of none.
    if (argumentVector.isEmpty()) {
        return QStringList();
    }
    QByteArray bytes = argumentVector;
    // Each argument ends with a NUL; dropping only the last one keeps split from adding a spurious
    // word. For example, "a\0b\0" gives ["a", "b"], while "a\0\0" keeps its empty second argument
    // as ["a", ""].
    if (bytes.endsWith('\0')) {
        bytes.chop(1);
    }
    QStringList words;
    for (const QByteArray& word : bytes.split('\0')) {
        // A fresh stateless decoder per word keeps one word's bytes from affecting the next, and
        // an invalid word fails the whole vector.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(word);
        if (decoder.hasError()) {
            return std::nullopt;
        }
        words << text;
    }
    return words;
}

QCoro::Task<std::expected<QString, BrowserProcessError>>
ProcessCommandLine::read(qint32 pid, runtime::Clock& clock, runtime::Seconds timeout,
                         QString procRoot, FileReader readFile) {
    if (!readFile) {
        readFile = [](const QByteArray& path) { return runtime::posix::readFile(path); };
    }
    const QString path = procRoot + QStringLiteral("/%1/cmdline").arg(pid);
    const runtime::Completion<ReadResult> done;
    // The thread holds its own copies of done, path and the reader, so it can outlive this
    // coroutine; its result reaches done only on the main thread.
    std::thread([done, pid, path, readFile = std::move(readFile)] {
        ReadResult result = interpret(pid, path, readFile(QFile::encodeName(path)));
        runtime::postToMainThread([done, result = std::move(result)] { done.set(result); });
    }).detach();
    // The timeout error names the path and the timeout in seconds.
    const runtime::TimerId timer = clock.schedule(timeout, [done, path, timeout] {
        done.set(std::unexpected(
            BrowserProcessError{path + QStringLiteral(" could not be read within ") +
                                text::truncated(timeout.count()) + QStringLiteral(" s")}));
    });
    auto waiting = done.wait();
    ReadResult result = co_await waiting;
    // Cancelled however the wait ended, so the timer does not stay scheduled after the result is
    // returned.
    clock.cancel(timer);
    co_return result;
}

} // namespace wyndlark
