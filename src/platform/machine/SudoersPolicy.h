#pragma once

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace wyndlark::platform {

// The part of the sudoers format that the stand-in sudo understands, read strictly: one rule for
// a user per line,
//   alice ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 1, /usr/bin/pmset -b lowpowermode 0
// with users by name, by "#uid" or ALL; the host ALL; an optional run-as list that names root or
// ALL; the tags NOPASSWD: and PASSWD:, which carry on to the commands after them; and commands
// by absolute path, with exact arguments, "" for none, or none given for any. Whatever it does not
// understand grants nothing: the command ALL, wildcards, aliases, Defaults and include lines are
// skipped. As in sudoers, the last entry that matches decides.
class SudoersPolicy {
public:
    [[nodiscard]] static SudoersPolicy parse(const QString& text);
    // The rule file, refused (with sudo's complaint) when it is not a regular file, when others
    // may write it, or when it belongs to neither root nor `invoker`.
    [[nodiscard]] static std::expected<SudoersPolicy, QString> read(const QString& file,
                                                                    uid_t invoker);

    // Whether `user` (name and uid) may run `command` with `arguments` as root without a password.
    [[nodiscard]] bool allowsWithoutPassword(const QString& user, uid_t uid, const QString& command,
                                             const QStringList& arguments) const;

private:
    struct Command {
        QString path;
        // Absent: any arguments.
        std::optional<QStringList> arguments;
        bool noPassword = false;
    };
    struct Entry {
        QStringList users;
        std::vector<Command> commands;
    };

    std::vector<Entry> m_entries;
};

} // namespace wyndlark::platform
