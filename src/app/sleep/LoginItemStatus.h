#pragma once

#include <QString>
#include <cstdint>

namespace wyndlark {

// The registration state of something the system's service management runs for this application:
// the launch-at-login item, and the helper daemon.
class LoginItemStatus {
public:
    enum class Kind { unknown, notRegistered, enabled, requiresApproval, notFound };

    [[nodiscard]] static LoginItemStatus notRegistered() {
        return LoginItemStatus(Kind::notRegistered);
    }
    [[nodiscard]] static LoginItemStatus enabled() { return LoginItemStatus(Kind::enabled); }
    [[nodiscard]] static LoginItemStatus requiresApproval() {
        return LoginItemStatus(Kind::requiresApproval);
    }
    [[nodiscard]] static LoginItemStatus notFound() { return LoginItemStatus(Kind::notFound); }
    // A state the system reported that this application does not know, kept as it came.
    [[nodiscard]] static LoginItemStatus unknown(std::int64_t raw) {
        return LoginItemStatus(Kind::unknown, raw);
    }
    // The framework's raw state: 0 not registered, 1 enabled, 2 requires approval, 3 not found,
    // anything else unknown.
    [[nodiscard]] static LoginItemStatus fromRaw(std::int64_t raw);

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The raw state of an unknown status; 0 for the others.
    [[nodiscard]] std::int64_t raw() const { return m_raw; }

    // "not registered", "enabled", "waiting for approval", "not found by macOS", or
    // "unknown status <n>".
    [[nodiscard]] QString description() const;

    bool operator==(const LoginItemStatus&) const = default;

private:
    explicit LoginItemStatus(Kind kind, std::int64_t raw = 0)
        : m_kind(kind)
        , m_raw(raw) {}

    Kind m_kind;
    std::int64_t m_raw;
};

} // namespace wyndlark
