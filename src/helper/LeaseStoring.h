#pragma once

#include "helper/Lease.h"
#include "helper/LeaseRecord.h"

#include <QString>
#include <expected>
#include <optional>

namespace wyndlark::helper {

// A failed write or removal of the stored lease, with the file system's own text.
struct LeaseStoreError {
    QString message;
    [[nodiscard]] QString description() const { return message; }
};

// Where the daemon keeps its lease across restarts.
class LeaseStoring {
public:
    virtual ~LeaseStoring() = default;
    [[nodiscard]] virtual LeaseRecord load() = 0;
    // An absent lease removes what is stored.
    [[nodiscard]] virtual std::expected<void, LeaseStoreError>
    save(const std::optional<Lease>& lease) = 0;
};

} // namespace wyndlark::helper
