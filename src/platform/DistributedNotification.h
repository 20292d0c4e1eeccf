#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

namespace wyndlark::platform {

// One notification posted to every process of the session, with who sent it as the bus vouches
// for it (not as the sender claims).
struct DistributedNotification {
    QString name;
    // Absent when the sender gave none or gave something other than a text.
    std::optional<QString> object;
    uid_t senderUid = 0;
    pid_t senderPid = 0;
};

} // namespace wyndlark::platform
