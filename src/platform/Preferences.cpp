/*
 * Keeps per-domain preference dictionaries as XML property lists, with a process-wide table of
 * staged changes in front of the files. Reads look in the staged table first and fall back to the
 * file; setValue only touches the table; synchronize takes a domain's changes out of the table,
 * merges them into the file's current dictionary and replaces the file. The root-based helpers
 * read files directly and ignore staged changes.
 */
#include "platform/Preferences.h"

#include "platform/PlatformRoot.h"
#include "platform/PropertyListSerialization.h"
#include "runtime/posix/ReadFile.h"
#include "runtime/posix/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark::platform {

namespace {

// A preference file is read whole; none the system keeps comes near this.
constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;

// Shared by every thread; the mutex guards changes, and a file's map holds at most one change per
// key.
struct Staged {
    std::mutex mutex;
    // File -> key -> the staged value (absent: remove the key).
    std::map<QString, std::map<QString, std::optional<PropertyListValue>>> changes;
};

Staged& staged() {
    // Allocated once and never freed, so staging still works while static objects are being
    // destroyed.
    static auto* changes = new Staged;
    return *changes;
}

// absent: no file; dictionary: a readable dictionary; unreadable: anything else, with a reason.
enum class ReadOutcome { absent, dictionary, unreadable };

struct FileRead {
    ReadOutcome outcome = ReadOutcome::absent;
    PropertyListValue::Dictionary entries;
    // Why an unreadable file could not be read.
    QString why;
};

// Reads the file without following a link and without waiting on anything that is not a
// regular file (a FIFO put in place of the file would block an open for reading).
FileRead readFile(const QString& path) {
    const auto bytes = runtime::posix::readRegularFile(path, kMaxFileSize, O_NOFOLLOW);
    if (!bytes) {
        // A missing file reads as an empty dictionary, so a domain without a file simply has no
        // keys.
        if (bytes.error().isMissing()) {
            return {};
        }
        return {ReadOutcome::unreadable, {}, bytes.error().description()};
    }
    const auto list = PropertyListSerialization::propertyList(*bytes);
    if (!list) {
        return {ReadOutcome::unreadable, {}, path + QStringLiteral(" is not a property list")};
    }
    const auto* entries = list->as<PropertyListValue::Dictionary>();
    if (entries == nullptr) {
        return {ReadOutcome::unreadable, {}, path + QStringLiteral(" does not hold a dictionary")};
    }
    return {ReadOutcome::dictionary, *entries, {}};
}

// Writable by its owner; the check is made here because the simulated machine may run as root,
// for whom the kernel ignores permission bits.
bool writableOrMissing(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        // A path that does not exist counts as writable, since writing creates it; any other lstat
        // failure does not.
        return errno == ENOENT;
    }
    return (status.st_mode & S_IWUSR) != 0;
}

} // namespace

bool Preferences::isValidDomain(const QString& domain) {
    // For example "com.example.app" passes, while "../app", ".hidden" and "a/b" are refused, so a
    // domain cannot leave the folder.
    return !domain.isEmpty() && !domain.startsWith(u'.') && !domain.contains(u'/') &&
           !domain.contains(QStringLiteral("..")) && !domain.contains(QChar(u'\0'));
}

QString Preferences::folder(const QString& root) {
    return root + QStringLiteral("/sim/preferences");
}

QString Preferences::file(const QString& root, const QString& domain) {
    if (!isValidDomain(domain)) {
        return {};
    }
    return folder(root) + u'/' + domain + QStringLiteral(".plist");
}

std::optional<PropertyListValue> Preferences::copyValue(const QString& key, const QString& domain) {
    return lookUp(key, domain).value;
}

Preferences::LookUp Preferences::lookUp(const QString& key, const QString& domain) {
    const QString path = file(platform::root(), domain);
    if (path.isEmpty()) {
        return {};
    }
    {
        auto& pending = staged();
        std::lock_guard lock(pending.mutex);
        const auto forFile = pending.changes.find(path);
        if (forFile != pending.changes.end()) {
            // A staged removal is found here too and answers absent without reading the file.
            if (const auto change = forFile->second.find(key); change != forFile->second.end()) {
                return {change->second, std::nullopt};
            }
        }
    }
    // The lock is released before the file is read, so disk access does not hold up other threads
    // staging changes.
    FileRead read = readFile(path);
    if (read.outcome == ReadOutcome::unreadable) {
        return {std::nullopt, std::move(read.why)};
    }
    const auto found = read.entries.find(key);
    if (found == read.entries.end()) {
        return {};
    }
    return {found->second, std::nullopt};
}

void Preferences::setValue(const QString& key, std::optional<PropertyListValue> value,
                           const QString& domain) {
    const QString path = file(platform::root(), domain);
    if (path.isEmpty()) {
        return;
    }
    auto& pending = staged();
    std::lock_guard lock(pending.mutex);
    // Setting a key again replaces the earlier staged change.
    pending.changes[path].insert_or_assign(key, std::move(value));
}

bool Preferences::synchronize(const QString& domain) {
    const QString root = platform::root();
    const QString path = file(root, domain);
    if (path.isEmpty()) {
        return false;
    }
    std::map<QString, std::optional<PropertyListValue>> changes;
    {
        auto& pending = staged();
        std::lock_guard lock(pending.mutex);
        if (const auto found = pending.changes.find(path); found != pending.changes.end()) {
            // The changes leave the table before any check, so a failed synchronise drops them.
            changes = std::move(found->second);
            pending.changes.erase(found);
        }
    }
    // The folder is created first so that a fresh machine can be written; a read-only folder or
    // file then ends the call.
    if (!QDir().mkpath(folder(root)) || !writableOrMissing(folder(root)) ||
        !writableOrMissing(path)) {
        return false;
    }
    FileRead current = readFile(path);
    if (current.outcome == ReadOutcome::unreadable) {
        // Replacing a file that cannot be read would lose whatever it holds.
        return false;
    }
    // With nothing staged the call succeeds after the checks and writes nothing.
    if (changes.empty()) {
        return true;
    }
    for (auto& [key, value] : changes) {
        if (value) {
            current.entries.insert_or_assign(key, std::move(*value));
        } else {
            current.entries.erase(key);
        }
    }
    const auto xml = PropertyListSerialization::xmlData(PropertyListValue(current.entries));
    if (!xml) {
        return false;
    }
    return runtime::posix::replaceFile(path, *xml, runtime::posix::FileMode::standard).has_value();
}

QStringList Preferences::domains(const QString& root) {
    QStringList names;
    const QStringList files = QDir(folder(root))
                                  .entryList({QStringLiteral("*.plist")},
                                             QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : files) {
        // Drops the six characters of ".plist"; hidden names are listed, but a domain such as ".x"
        // is then refused by the validity check.
        const QString domain = name.chopped(6);
        if (isValidDomain(domain)) {
            names << domain;
        }
    }
    return names;
}

std::optional<PropertyListValue::Dictionary> Preferences::stored(const QString& root,
                                                                 const QString& domain) {
    const QString path = file(root, domain);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    FileRead read = readFile(path);
    // Missing and unreadable files both give absent here.
    if (read.outcome != ReadOutcome::dictionary) {
        return std::nullopt;
    }
    return std::move(read.entries);
}

bool Preferences::isLocked(const QString& root, const QString& domain) {
    const QString path = file(root, domain);
    return !path.isEmpty() && QFile::exists(path) && !writableOrMissing(path);
}

} // namespace wyndlark::platform
