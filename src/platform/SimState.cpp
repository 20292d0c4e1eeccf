/*
 * Maps each concern to the folder <root>/sim/<concern>/ and keeps its documents there. A read
 * parses one file into a JSON object. A write replaces that file whole through `replaceFile`.
 * `update` wraps a read, change and write in an `flock` on a separate hidden lock file, and
 * `appendLine` and `readLines` keep line-per-object logs. The methods share nothing but the folder
 * path, and the writers create that folder on demand.
 */
#include "platform/SimState.h"

#include "platform/PlatformRoot.h"
#include "runtime/posix/ReadFile.h"
#include "runtime/posix/ReplaceFile.h"
#include "runtime/posix/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace wyndlark::platform {

// The empty root is resolved once here, so `folder` never consults `platform::root()` again. For
// example, root "/r" and concern "screens" give "/r/sim/screens".
SimState::SimState(QString concern, QString root)
    : m_concern(std::move(concern))
    , m_root(root.isEmpty() ? platform::root() : std::move(root)) {}

QString SimState::folder() const {
    return m_root + QStringLiteral("/sim/") + m_concern;
}

QString SimState::file(const QString& name) const {
    return folder() + u'/' + name;
}

std::optional<QJsonObject> SimState::read(const QString& name) const {
    // Only a regular file is a document: a FIFO in its place would hold the reader (a view on the
    // main thread) until someone wrote to it.
    const auto bytes = runtime::posix::readFile(QFile::encodeName(file(name)));
    // Any failure of `readFile` gives absent, the same as a missing file.
    if (!bytes) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    // A JSON array or malformed text gives absent, not an error.
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

std::expected<void, QString> SimState::write(const QString& name,
                                             const QJsonObject& document) const {
    // `mkpath` also succeeds when the folder already exists.
    if (!QDir().mkpath(folder())) {
        return std::unexpected(QStringLiteral("could not create ") + folder());
    }
    auto replaced = runtime::posix::replaceFile(file(name), QJsonDocument(document).toJson(),
                                                runtime::posix::FileMode::standard);
    if (!replaced) {
        return std::unexpected(replaced.error().description());
    }
    return {};
}

std::expected<void, QString>
SimState::update(const QString& name, const std::function<bool(QJsonObject&)>& change) const {
    if (!QDir().mkpath(folder())) {
        return std::unexpected(QStringLiteral("could not create ") + folder());
    }
    // The lock is a file of its own: the document itself is replaced by every write. Its name does
    // not end in ".json", so watchers of the folder take it for no state.
    const QByteArray lockPath =
        QFile::encodeName(folder() + QStringLiteral("/.") + name + QStringLiteral(".lock"));
    // For "notches.json" the lock file is ".notches.json.lock". The descriptor is closed when
    // `lock` goes out of scope at return, which releases the lock only after the write has
    // finished.
    const UniqueFd lock(::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    // `LOCK_EX` waits for any other holder to release the lock. If the open or the lock fails, the
    // document is left untouched.
    if (!lock.isValid() || ::flock(lock.get(), LOCK_EX) != 0) {
        return std::unexpected(QStringLiteral("could not lock ") + file(name));
    }
    // The read comes after the lock is taken, so it sees every change another locked writer has
    // finished.
    QJsonObject document = read(name).value_or(QJsonObject());
    // When `change` returns false, nothing is written and the call succeeds.
    if (!change(document)) {
        return {};
    }
    return write(name, document);
}

std::expected<void, QString> SimState::remove(const QString& name) const {
    QFile target(file(name));
    // Checking `exists` first makes a missing file a success instead of a failed remove.
    if (target.exists() && !target.remove()) {
        return std::unexpected(QStringLiteral("could not remove ") + file(name) +
                               QStringLiteral(": ") + target.errorString());
    }
    return {};
}

void SimState::appendLine(const QString& name, const QJsonObject& entry) const {
    // Compact output keeps the object on a single line, and the newline ends it.
    const QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
    QDir().mkpath(folder());
    const QByteArray path = QFile::encodeName(file(name));
    // `O_APPEND` puts each write at the current end of the file, and the whole line goes in a
    // single `write` call.
    const UniqueFd fd(::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (fd.isValid()) {
        (void)!::write(fd.get(), line.constData(), static_cast<size_t>(line.size()));
    }
}

std::vector<QJsonObject> SimState::readLines(const QString& name) const {
    std::vector<QJsonObject> lines;
    QFile source(file(name));
    // A missing or unreadable log gives an empty list.
    if (!source.open(QIODevice::ReadOnly)) {
        return lines;
    }
    // The newline after the last line leaves an empty piece that is not an object and so is
    // skipped. For example, "{\"a\":1}\n" yields one object.
    for (const QByteArray& line : source.readAll().split('\n')) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject()) {
            lines.push_back(document.object());
        }
    }
    return lines;
}

} // namespace wyndlark::platform
