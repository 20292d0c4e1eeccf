#pragma once

#include <QString>
#include <QStringList>

namespace wyndlark::platform {

// What a notification shows. Only what the application sets is modelled.
struct NotificationContent {
    QString title;
    QString body;
    // The system's default sound plays with it.
    bool defaultSound = false;
    bool operator==(const NotificationContent&) const = default;
};

// A notification handed to the notification centre; without a trigger it is delivered at once.
// A request with the identifier of an earlier one replaces it.
struct NotificationRequest {
    QString identifier;
    NotificationContent content;
    bool operator==(const NotificationRequest&) const = default;
};

// The framework's option sets, as the names the log writes: "alert", "sound", "badge" for a
// permission request; "banner", "list", "sound", "badge" for how a notification is presented.
using NotificationOptions = QStringList;

} // namespace wyndlark::platform
