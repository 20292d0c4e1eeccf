#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace wyndlark {

// Proposes the user's Apple ID as the default alert address.
class AppleIDHandle {
public:
    AppleIDHandle() = delete;

    // ~/Library/Preferences/MobileMeAccounts.plist of the current user.
    [[nodiscard]] static const QString& accountsPlist();
    // The first account whose "AccountID" holds an "@" and is a usable handle, normalized; absent
    // for anything else, also for bytes that are not a property list of accounts.
    [[nodiscard]] static std::optional<QString> detect(const QByteArray& plist);
    // detect() of the file at `path`: nothing when it is not a regular file of at most 1 MiB or
    // cannot be read. Never waits for a FIFO put in its place.
    [[nodiscard]] static std::optional<QString> detectAt(const QString& path);
};

} // namespace wyndlark
