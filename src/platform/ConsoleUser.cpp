/*
 * Reads and writes the console user file under the platform root. The file-local read parses it;
 * stored returns that result as is, while current caches it per file identity and turns any
 * failure into absent. set replaces the whole file with a user id or the login window marker.
 */
#include "platform/ConsoleUser.h"

#include "platform/FileIdentity.h"
#include "platform/StateFile.h"
#include "runtime/posix/ReplaceFile.h"

#include <mutex>
#include <pwd.h>

namespace wyndlark::platform {

namespace {
const QString kLoginWindow = QStringLiteral("loginwindow");
// A user id or "loginwindow", and a line end.
constexpr qint64 kMaxSize = 64;
} // namespace

QString ConsoleUser::file(const QString& root) {
    return root + QStringLiteral("/sim/console-user");
}

namespace {

std::expected<std::optional<ConsoleUser>, QString> read(const QString& path) {
    const auto bytes = StateFile::read(path, kMaxSize);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (!*bytes) {
        return std::optional<ConsoleUser>();
    }
    const QString text = QString::fromUtf8(**bytes).trimmed();
    if (text == kLoginWindow) {
        // The login window is reported as the name "loginwindow" with uid 0, the same uid that a
        // file holding "0" gives.
        return ConsoleUser{kLoginWindow, 0};
    }
    bool ok = false;
    const unsigned uid = text.toUInt(&ok);
    // Empty text, a negative number or words fail here.
    if (!ok) {
        return std::unexpected(path + QStringLiteral(" names no user"));
    }
    const passwd* entry = ::getpwuid(uid);
    // Without a password entry for the uid, the name is its decimal text: "501" for uid 501.
    return ConsoleUser{entry ? QString::fromLocal8Bit(entry->pw_name) : text, uid};
}

} // namespace

std::expected<std::optional<ConsoleUser>, QString> ConsoleUser::stored(const QString& root) {
    return read(file(root));
}

std::optional<ConsoleUser> ConsoleUser::current(const QString& root) {
    // Asked for every connection to the helper daemon: the file is read again only once it has
    // changed.
    struct Known {
        QString path;
        FileIdentity identity;
        std::optional<ConsoleUser> user;
    };
    static std::mutex mutex;
    static std::optional<Known> known;
    const QString path = file(root);
    const auto identity = FileIdentity::of(path);
    // When the file's identity cannot be had, this returns absent before taking the lock; the
    // cached entry stays and is compared again on the next call.
    if (!identity) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex);
    if (!known || known->path != path || known->identity != *identity) {
        // A read failure is cached as absent for this identity, so a broken file is not read again
        // until it changes.
        known = Known{path, *identity, read(path).value_or(std::nullopt)};
    }
    return known->user;
}

bool ConsoleUser::set(const QString& root, std::optional<unsigned> uid) {
    const QByteArray text = uid ? QByteArray::number(*uid) : kLoginWindow.toUtf8();
    return runtime::posix::replaceFile(file(root), text + '\n', runtime::posix::FileMode::standard)
        .has_value();
}

} // namespace wyndlark::platform
