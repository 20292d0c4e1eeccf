#pragma once

#include "helper/Lease.h"

#include <optional>

namespace wyndlark::helper {

// What loading the lease found: a lease, nothing, or something that cannot be read.
class LeaseRecord {
public:
    enum class Kind { held, none, unreadable };

    [[nodiscard]] static LeaseRecord held(Lease lease) { return LeaseRecord(Kind::held, lease); }
    [[nodiscard]] static LeaseRecord none() { return LeaseRecord(Kind::none, std::nullopt); }
    [[nodiscard]] static LeaseRecord unreadable() {
        return LeaseRecord(Kind::unreadable, std::nullopt);
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The lease of a `held` record.
    [[nodiscard]] const std::optional<Lease>& lease() const { return m_lease; }

    bool operator==(const LeaseRecord&) const = default;

private:
    LeaseRecord(Kind kind, std::optional<Lease> lease)
        : m_kind(kind)
        , m_lease(lease) {}

    Kind m_kind;
    std::optional<Lease> m_lease;
};

} // namespace wyndlark::helper
