#include "app/sleep/LoginItemStatus.h"

namespace wyndlark {

LoginItemStatus LoginItemStatus::fromRaw(std::int64_t raw) {
    switch (raw) {
    case 0:
        return notRegistered();
    case 1:
        return enabled();
    case 2:
        return requiresApproval();
    case 3:
        return notFound();
    default:
        return unknown(raw);
    }
}

QString LoginItemStatus::description() const {
    switch (m_kind) {
    case Kind::notRegistered:
        return QStringLiteral("not registered");
    case Kind::enabled:
        return QStringLiteral("enabled");
    case Kind::requiresApproval:
        return QStringLiteral("waiting for approval");
    case Kind::notFound:
        return QStringLiteral("not found by macOS");
    case Kind::unknown:
        break;
    }
    return QStringLiteral("unknown status ") + QString::number(m_raw);
}

} // namespace wyndlark
