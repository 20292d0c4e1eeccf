#pragma once

#include "app/state/JsonCodec.h"
#include "app/state/Paths.h"
#include "app/state/RuntimeState.h"
#include "app/state/Session.h"
#include "app/state/StoreError.h"
#include "runtime/Clock.h"

#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>

namespace wyndlark {

// Reads and writes the JSON state files in the application-support directory. A write replaces
// the file atomically (a fresh owner-only temporary file, flushed to the disk and renamed over
// it), so a reader in any process sees the old file or the new one, never part of one, and a
// crash leaves one of the two. A plain value: no cache, no open descriptor, no lock; the recovery
// lock is the caller's.
class Store {
public:
    static constexpr const char* configFileName = "config.json";
    static constexpr const char* stateFileName = "state.json";
    static constexpr const char* sessionFileName = "session.json";
    static constexpr const char* unfinishedCommandFileName = "unfinished-command.json";
    // The recovery lock's file, beside the state files: the application's transactions and the
    // backstop agent's script take the same flock on it.
    static constexpr const char* recoveryLockFileName = ".recovery.lock";

    explicit Store(Paths paths)
        : m_paths(std::move(paths)) {}

    [[nodiscard]] const Paths& paths() const { return m_paths; }
    // The location of a state file: directly in the application-support directory.
    [[nodiscard]] QString location(const QString& fileName) const;

    // Encodes the record and replaces the file at `path` with it. Fails with the encoder's
    // error (nothing touched), an OwnerOnlyError (directory or temporary file) or Rename; the
    // old file survives every failure.
    template <JsonRecord T>
    [[nodiscard]] std::expected<void, StoreError> write(const T& value, const QString& path) const {
        auto bytes = encode(value);
        if (!bytes) {
            return std::unexpected(StoreError(std::move(bytes).error()));
        }
        return writeBytes(*bytes, path);
    }

    // The record in the file at `path`, or absent when there is no file (a dangling symbolic
    // link included). Fails with NotRegularFile (never opened), the file system's read error or
    // the decoder's error.
    template <JsonRecord T>
    [[nodiscard]] std::expected<std::optional<T>, StoreError> read(const QString& path) const {
        auto bytes = readBytes(path);
        if (!bytes) {
            return std::unexpected(std::move(bytes).error());
        }
        if (!*bytes) {
            return std::optional<T>{};
        }
        auto decoded = decode<T>(**bytes);
        if (!decoded) {
            return std::unexpected(StoreError(std::move(decoded).error()));
        }
        return std::optional<T>(std::move(*decoded));
    }

    // The journal in state.json, or absent. A decoding failure becomes Corrupt; the file is
    // never moved or removed here.
    [[nodiscard]] std::expected<std::optional<RuntimeState>, StoreError> loadState() const;
    // The session in session.json, or absent. A decoding failure becomes Unreadable.
    [[nodiscard]] std::expected<std::optional<Session>, StoreError> loadSession() const;
    // Moves the state file `fileName` that cannot be used (session.json, config.json) to
    // "<fileName>.unreadable-<stamp>" (then "-1", "-2", … when taken), never over another file,
    // and returns the new location.
    [[nodiscard]] std::expected<QString, StoreError>
    moveAsideUnreadable(const QString& fileName, runtime::WallTime now) const;
    // Removes the file if there is one; nothing there is a success.
    [[nodiscard]] std::expected<void, StoreError> remove(const QString& path) const;

    // The file form: pretty-printed, keys sorted, dates as ISO 8601 text in whole seconds.
    template <JsonRecord T>
    [[nodiscard]] static std::expected<QByteArray, EncodingError> encode(const T& value) {
        return encodeJsonDocument(value);
    }
    // Strict reading of the file form; dates through parseDate.
    template <JsonRecord T>
    [[nodiscard]] static std::expected<T, DecodingError> decode(const QByteArray& bytes) {
        return decodeJsonDocument<T>(bytes);
    }
    [[nodiscard]] static std::optional<runtime::WallTime> parseDate(const QString& text);

    // The short form of a decoding error used as the detail of Corrupt and Unreadable: the key
    // path and what was wrong there ("startedAt: yesterday is not a date in the form …").
    [[nodiscard]] static QString brief(const DecodingError& error);
    // A moment in UTC as "yyyyMMdd'T'HHmmss'Z'".
    [[nodiscard]] static QString stamp(runtime::WallTime time);

private:
    [[nodiscard]] std::expected<void, StoreError> writeBytes(const QByteArray& bytes,
                                                             const QString& path) const;
    [[nodiscard]] std::expected<std::optional<QByteArray>, StoreError>
    readBytes(const QString& path) const;

    Paths m_paths;
};

} // namespace wyndlark
