#pragma once

#include "app/state/DecodingError.h"
#include "app/state/EncodingError.h"
#include "app/state/OwnerOnlyError.h"
#include "runtime/OneOf.h"

#include <QString>
#include <cstdint>

namespace wyndlark {

// The cases of StoreError that are the JSON state store's own.
struct StoreErrorCases {
    // The final rename of a write failed; the old file is unchanged.
    struct Rename {
        QString from; // the temporary file
        QString to;
        std::int32_t errorNumber = 0;
        [[nodiscard]] QString description() const;
    };
    // state.json does not decode; it is left in place.
    struct Corrupt {
        QString file;
        QString detail; // Store::brief of the decoding error
        [[nodiscard]] QString description() const;
    };
    // session.json does not decode.
    struct Unreadable {
        QString file;
        QString detail;
        [[nodiscard]] QString description() const;
    };
    // The path names a directory, socket, device or other non-regular file; it was not opened.
    struct NotRegularFile {
        QString file;
        [[nodiscard]] QString description() const;
    };
    // A file could not be read, moved or removed.
    struct FileSystem {
        QString action; // "read", "move", "remove"
        QString path;
        std::int32_t errorNumber = 0;
        [[nodiscard]] QString description() const;
    };
};

// A failure of the JSON state store: its own cases, or the error of the layer below, passed
// through unchanged (the decoder's, the encoder's, the owner-only file operations', the file
// system's).
class StoreError
    : public runtime::OneOf<StoreErrorCases::Rename, StoreErrorCases::Corrupt,
                            StoreErrorCases::Unreadable, StoreErrorCases::NotRegularFile,
                            StoreErrorCases::FileSystem, DecodingError, EncodingError,
                            OwnerOnlyError> {
public:
    using Rename = StoreErrorCases::Rename;
    using Corrupt = StoreErrorCases::Corrupt;
    using Unreadable = StoreErrorCases::Unreadable;
    using NotRegularFile = StoreErrorCases::NotRegularFile;
    using FileSystem = StoreErrorCases::FileSystem;

    using OneOf::OneOf;
};

} // namespace wyndlark
