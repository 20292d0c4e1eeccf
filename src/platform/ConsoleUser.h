#pragma once

#include <QString>
#include <expected>
#include <optional>

namespace wyndlark::platform {

// The user who owns the console, as the system configuration store reports it. The simulated
// machine keeps it in <root>/sim/console-user: a user id in decimal, or "loginwindow" while
// nobody is logged in.
struct ConsoleUser {
    QString name;
    unsigned uid = 0;

    [[nodiscard]] static QString file(const QString& root);
    // Absent when the store has no console user at all: no file, or one that cannot be read or
    // says nothing usable, so that a caller who checks it lets nobody in. Nobody logged in reads
    // as the user "loginwindow".
    [[nodiscard]] static std::optional<ConsoleUser> current(const QString& root);
    // The same, absent only without a file; fails with a text for people when the file cannot be
    // read or names no user.
    [[nodiscard]] static std::expected<std::optional<ConsoleUser>, QString>
    stored(const QString& root);
    // Logs `uid` in at the console; absent shows the login window.
    static bool set(const QString& root, std::optional<unsigned> uid);
};

} // namespace wyndlark::platform
