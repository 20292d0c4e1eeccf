#include "platform/FileDigestCache.h"

#include "runtime/posix/ReadFile.h"
#include "runtime/posix/UniqueFd.h"

#include <QCryptographicHash>
#include <cerrno>
#include <unistd.h>

namespace wyndlark::platform {

namespace {

// Enough for every file of a few builds of the application, each file a hundred bytes or so.
constexpr std::size_t kSharedCapacity = 4096;

} // namespace

std::optional<QString> FileDigestCache::digest(const QString& path) {
    // The identity is taken of the open file, before and after reading it: content written while
    // it is read changes the identity, and such a digest is not kept.
    // Only a regular file has a digest: whatever else is at the path (a FIFO that would hold the
    // read) has none.
    const auto opened = runtime::posix::openRegularFile(path);
    if (!opened) {
        return std::nullopt;
    }
    const UniqueFd& file = *opened;
    const auto before = FileIdentity::ofDescriptor(file.get());
    if (!before) {
        return std::nullopt;
    }
    {
        std::lock_guard lock(m_mutex);
        if (auto known = m_digests.find(*before)) {
            return known;
        }
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        hash.addData(QByteArrayView(buffer, count));
    }
    const QString digest = QStringLiteral("sha256:") + QString::fromLatin1(hash.result().toHex());
    if (FileIdentity::ofDescriptor(file.get()) == before) {
        std::lock_guard lock(m_mutex);
        m_digests.insert(*before, digest);
    }
    return digest;
}

std::size_t FileDigestCache::size() const {
    std::lock_guard lock(m_mutex);
    return m_digests.size();
}

FileDigestCache& FileDigestCache::shared() {
    // Never destroyed: a code check on a worker thread may still use it while the process ends.
    static auto* cache = new FileDigestCache(kSharedCapacity);
    return *cache;
}

} // namespace wyndlark::platform
