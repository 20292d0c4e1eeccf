#pragma once

#include <QString>
#include <cstdint>
#include <variant>

namespace wyndlark {

// Why the lid could not be watched.
class ClamshellWatchError {
public:
    struct RootDomainNotFound {
        bool operator==(const RootDomainNotFound&) const = default;
    };
    struct PortCreateFailed {
        bool operator==(const PortCreateFailed&) const = default;
    };
    // The interest registration returned this code.
    struct InterestRefused {
        std::int32_t code = 0;
        bool operator==(const InterestRefused&) const = default;
    };
    using Value = std::variant<RootDomainNotFound, PortCreateFailed, InterestRefused>;

    ClamshellWatchError(Value value)
        : m_value(value) {}

    [[nodiscard]] const Value& value() const { return m_value; }
    template <typename E>
    [[nodiscard]] const E* as() const {
        return std::get_if<E>(&m_value);
    }

    // "IOPMrootDomain not found", "IONotificationPortCreate failed" or
    // "IOServiceAddInterestNotification failed (<code>)".
    [[nodiscard]] QString description() const;

    bool operator==(const ClamshellWatchError&) const = default;

private:
    Value m_value;
};

} // namespace wyndlark
