#pragma once

#include "app/state/DecodingError.h"
#include "app/state/EncodingError.h"
#include "app/state/OwnerOnlyError.h"

#include <QString>
#include <cstdint>
#include <variant>

namespace wyndlark {

// A failure of the JSON state store: its own four cases, or the error of the layer below,
// passed through unchanged (the decoder's, the encoder's, the owner-only file operations', the
// file system's).
class StoreError {
public:
    // The final rename of a write failed; the old file is unchanged.
    struct Rename {
        QString from; // the temporary file
        QString to;
        std::int32_t errorNumber = 0;
    };
    // state.json does not decode; it is left in place.
    struct Corrupt {
        QString file;
        QString detail; // Store::brief of the decoding error
    };
    // session.json does not decode.
    struct Unreadable {
        QString file;
        QString detail;
    };
    // The path names a directory, socket, device or other non-regular file; it was not opened.
    struct NotRegularFile {
        QString file;
    };
    // A file could not be read, moved or removed.
    struct FileSystem {
        QString action; // "read", "move", "remove"
        QString path;
        std::int32_t errorNumber = 0;
    };

    using Failure = std::variant<Rename, Corrupt, Unreadable, NotRegularFile, FileSystem,
                                 DecodingError, EncodingError, OwnerOnlyError>;

    explicit StoreError(Failure failure)
        : m_failure(std::move(failure)) {}

    template <typename T>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<T>(m_failure);
    }
    // The failure as that case, or null when it is another.
    template <typename T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&m_failure);
    }
    [[nodiscard]] const Failure& failure() const { return m_failure; }

    [[nodiscard]] QString description() const;

private:
    Failure m_failure;
};

} // namespace wyndlark
