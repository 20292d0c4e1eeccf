/*
 * Takes an exclusive `flock` on "<name>.lock" in the concern's folder and keeps the descriptor as
 * long as the object lives. Any failure leaves `m_fd` invalid, so `isHeld` reports false.
 */
#include "platform/SimStateLock.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace wyndlark::platform {

SimStateLock::SimStateLock(const SimState& state, const QString& name) {
    if (!QDir().mkpath(state.folder())) {
        return;
    }
    const QByteArray path = QFile::encodeName(state.file(name + QStringLiteral(".lock")));
    UniqueFd fd(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.isValid()) {
        return;
    }
    // A wait interrupted by a signal is retried, and any other error gives up.
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return;
        }
    }
    m_fd = std::move(fd);
}

} // namespace wyndlark::platform
