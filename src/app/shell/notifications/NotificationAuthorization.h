#pragma once

#include <cstdint>

namespace wyndlark {

// The user's notification permission for the application, as the setup assistant shows it.
enum class NotificationAuthorization { notDetermined, denied, granted, unavailable };

// The framework's raw authorization status: provisional (3) and ephemeral (4) count as granted,
// and a number this build does not know as not determined.
[[nodiscard]] NotificationAuthorization notificationAuthorizationFromStatus(std::int64_t status);

} // namespace wyndlark
