/*
 * Gives each login item status case its text and maps the framework's raw integer state onto those
 * cases.
 */
#include "app/sleep/LoginItemStatus.h"

namespace wyndlark {

QString LoginItemStatusCases::Unknown::description() const {
    return QStringLiteral("unknown status ") + QString::number(raw);
}

QString LoginItemStatusCases::NotRegistered::description() const {
    return QStringLiteral("not registered");
}

QString LoginItemStatusCases::Enabled::description() const {
    return QStringLiteral("enabled");
}

QString LoginItemStatusCases::RequiresApproval::description() const {
    return QStringLiteral("waiting for approval");
}

QString LoginItemStatusCases::NotFound::description() const {
    return QStringLiteral("not found by macOS");
}

// Any value outside 0 to 3, negative ones included, becomes Unknown and keeps the raw number. For
// example, fromRaw(7) describes itself as "unknown status 7".
LoginItemStatus LoginItemStatus::fromRaw(std::int64_t raw) {
    switch (raw) {
    case 0:
        return NotRegistered{};
    case 1:
        return Enabled{};
    case 2:
        return RequiresApproval{};
    case 3:
        return NotFound{};
    default:
        return Unknown{raw};
    }
}

} // namespace wyndlark
