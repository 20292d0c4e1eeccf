#pragma once

#include "platform/FileIdentity.h"
#include "runtime/LruCache.h"

#include <QString>
#include <cstddef>
#include <mutex>
#include <optional>

namespace wyndlark::platform {

// SHA-256 digests of files, kept per file identity: a long-lived verifier (the helper daemon
// checks every caller) hashes a file once for as long as it stays the same file, however many
// paths or processes it is reached through. Holds at most `capacity` digests. Any thread.
class FileDigestCache {
public:
    explicit FileDigestCache(std::size_t capacity)
        : m_digests(capacity) {}

    // "sha256:<hex>" of the file at `path`, symbolic links followed; absent when it cannot be
    // read or is not a regular file.
    [[nodiscard]] std::optional<QString> digest(const QString& path);
    [[nodiscard]] std::size_t size() const;

    // The one the code-signing stand-in uses.
    [[nodiscard]] static FileDigestCache& shared();

private:
    mutable std::mutex m_mutex;
    runtime::LruCache<FileIdentity, QString, FileIdentity::Hash> m_digests;
};

} // namespace wyndlark::platform
