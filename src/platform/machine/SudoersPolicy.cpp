/*
 * Reads a sudoers rule file into a SudoersPolicy and answers whether a user may run a command as
 * root without a password. read opens and checks the file, then passes its text to parse. parse
 * splits the text into logical lines, skips the kinds of line it does not handle, and turns each
 * remaining "users ALL=(runas) commands" line into an Entry of users and Commands.
 * allowsWithoutPassword walks every entry in file order, so a later matching command overrides an
 * earlier one. Lines and commands it cannot read exactly are dropped rather than guessed at.
 */
#include "platform/machine/SudoersPolicy.h"

#include "platform/StateFile.h"
#include "runtime/posix/ReadFile.h"

#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace wyndlark::platform {

namespace {

// One shared pattern for runs of blanks, built once on first use and reused by parse.
const QRegularExpression& whitespace() {
    static const QRegularExpression pattern(QStringLiteral("\\s+"));
    return pattern;
}

// Joins continued lines and drops comments. "#" followed by digits is a user id, not a comment.
QStringList logicalLines(const QString& text) {
    QStringList lines;
    QString pending;
    // A line ending in a backslash is held in pending, with a blank in place of the backslash, and
    // joined to the next line; a continued line at the very end of the text is never emitted.
    for (const QString& raw : text.split(u'\n')) {
        QString line = raw;
        if (line.endsWith(u'\\')) {
            pending += line.chopped(1) + u' ';
            continue;
        }
        line = pending + line;
        pending.clear();
        // Cuts at the first '#' that begins a token, so "/bin/ls # list" becomes "/bin/ls", while
        // "#1000 ALL=..." and "a#b" stay whole.
        for (qsizetype i = 0; i < line.size(); ++i) {
            const bool tokenStart = i == 0 || line.at(i - 1).isSpace();
            if (line.at(i) == u'#' && tokenStart &&
                !(i + 1 < line.size() && line.at(i + 1).isDigit())) {
                line.truncate(i);
                break;
            }
        }
        line = line.trimmed();
        // Blank lines and lines holding only a comment yield nothing, so every returned line has
        // text.
        if (!line.isEmpty()) {
            lines << line;
        }
    }
    return lines;
}

bool isSkippedLine(const QString& line) {
    static const QStringList prefixes = {
        QStringLiteral("Defaults"),   QStringLiteral("User_Alias"), QStringLiteral("Runas_Alias"),
        QStringLiteral("Host_Alias"), QStringLiteral("Cmnd_Alias"), QStringLiteral("Cmd_Alias"),
        QStringLiteral("@include"),   QStringLiteral("#include"),
    };
    for (const QString& prefix : prefixes) {
        // This is a prefix test, so any line that begins with one of these words is skipped whole
        // and grants nothing.
        if (line.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

// A command path the stand-in is willing to match: absolute, plain, with nothing to expand.
bool isPlainPath(const QString& path) {
    // Rejects relative paths, "." and ".." segments and a trailing slash, so a command is matched
    // under one spelling only.
    if (!path.startsWith(u'/') || path.contains(QStringLiteral("/../")) ||
        path.contains(QStringLiteral("/./")) || path.endsWith(QStringLiteral("/..")) ||
        path.endsWith(u'/')) {
        return false;
    }
    static const QRegularExpression expandable(QStringLiteral("[*?\\[\\]\\\\=:,]"));
    return !expandable.match(path).hasMatch();
}

bool runsAsRoot(const QString& runAs) {
    // "(root)", "(ALL)", "(ALL:ALL)", "(root:wheel)": the users before the colon.
    const QString users = runAs.section(u':', 0, 0);
    // "(ALL:ALL)" gives the users "ALL". "(alice, root)" gives "alice" and "root" and passes on
    // root. A group-only list such as "(:wheel)" leaves an empty user and fails.
    for (const QString& user : users.split(u',')) {
        const QString name = user.trimmed();
        if (name == u"root" || name == u"ALL" || name == u"#0") {
            return true;
        }
    }
    return false;
}

} // namespace

// Each logical line becomes at most one Entry. A line is dropped when it is skipped, has no '=',
// lacks the host ALL, or has a run-as list that does not reach root.
SudoersPolicy SudoersPolicy::parse(const QString& text) {
    SudoersPolicy policy;
    for (const QString& line : logicalLines(text)) {
        if (isSkippedLine(line)) {
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            continue;
        }
        // "<users> <host>": the users may be a comma list with blanks after the commas.
        QStringList left = line.left(equals).trimmed().split(whitespace(), Qt::SkipEmptyParts);
        // "alice, bob ALL" splits into "alice,", "bob" and "ALL"; takeLast removes the host and
        // leaves the users. A host other than ALL, or no users at all, drops the line.
        if (left.size() < 2 || left.takeLast() != u"ALL") {
            continue;
        }
        Entry entry;
        // Joining the words without blanks undoes the splits after commas: "alice," and "bob"
        // become "alice,bob", which then splits into "alice" and "bob".
        for (const QString& user : left.join(QString()).split(u',', Qt::SkipEmptyParts)) {
            entry.users << user;
        }
        QString rest = line.mid(equals + 1).trimmed();
        if (rest.startsWith(u'(')) {
            const qsizetype close = rest.indexOf(u')');
            // An unclosed run-as list, or one that does not reach root, drops the whole line and
            // not only its commands.
            if (close < 0 || !runsAsRoot(rest.mid(1, close - 1))) {
                continue;
            }
            rest = rest.mid(close + 1).trimmed();
        }
        // Reset for each line, so a NOPASSWD: tag never reaches the next rule.
        bool noPassword = false;
        for (const QString& piece : rest.split(u',')) {
            QString item = piece.trimmed();
            // Tags stand before a command and hold for the commands after it.
            while (true) {
                if (item.startsWith(QStringLiteral("NOPASSWD:"))) {
                    noPassword = true;
                    // 9 and 7 are the lengths of "NOPASSWD:" and "PASSWD:". Several tags in a row
                    // are peeled off in turn, and the last one wins.
                    item = item.mid(9).trimmed();
                } else if (item.startsWith(QStringLiteral("PASSWD:"))) {
                    noPassword = false;
                    item = item.mid(7).trimmed();
                } else {
                    break;
                }
            }
            QStringList words = item.split(whitespace(), Qt::SkipEmptyParts);
            // A command that is not a plain absolute path, such as ALL, is dropped. A tag written
            // before it still applies to the commands after it.
            if (words.isEmpty() || !isPlainPath(words.front())) {
                continue;
            }
            Command command{words.takeFirst(), std::nullopt, noPassword};
            // A lone "" means exactly no arguments, stored as an empty list. No words at all
            // leaves the arguments absent, which matches any arguments.
            if (words == QStringList{QStringLiteral("\"\"")}) {
                command.arguments = QStringList();
            } else if (!words.isEmpty()) {
                const bool plain = std::none_of(words.begin(), words.end(), [](const QString& w) {
                    return w.contains(u'*') || w.contains(u'?') || w.contains(u'[') ||
                           w.contains(u'\\') || w.contains(u'"');
                });
                // Arguments holding wildcards, escapes or quotes drop the command rather than
                // being matched literally.
                if (!plain) {
                    continue;
                }
                command.arguments = words;
            }
            entry.commands.push_back(std::move(command));
        }
        // The entry is kept even if every command was dropped; an entry with no commands can never
        // decide anything.
        policy.m_entries.push_back(std::move(entry));
    }
    return policy;
}

std::expected<SudoersPolicy, QString> SudoersPolicy::read(const QString& file, uid_t invoker) {
    // Not through a link, and checked on what was opened: the file cannot be swapped between the
    // checks and the read.
    const auto rules = runtime::posix::openRegularFile(file, O_NOFOLLOW);
    if (!rules) {
        const auto& error = rules.error();
        if (error.isMissing()) {
            // No rule file: no rule.
            return SudoersPolicy{};
        }
        // O_NOFOLLOW makes a symbolic link fail with ELOOP, so a link is reported the same way as
        // a directory or other non-regular file.
        if (error.step == runtime::posix::ReadFileError::Step::type || error.errorNumber == ELOOP) {
            return std::unexpected(file + QStringLiteral(" is not a regular file"));
        }
        return std::unexpected(QStringLiteral("unable to open ") + file);
    }
    struct stat status {};
    if (::fstat(rules->get(), &status) != 0) {
        return std::unexpected(QStringLiteral("unable to open ") + file);
    }
    // Any group or other write bit refuses the file: mode 0664 fails and 0644 passes.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return std::unexpected(file + QStringLiteral(" is world writable"));
    }
    // Root or the invoking uid may own the file; any other owner refuses it.
    if (status.st_uid != 0 && status.st_uid != invoker) {
        return std::unexpected(file + QStringLiteral(" is owned by uid ") +
                               QString::number(status.st_uid) + QStringLiteral(", should be 0"));
    }
    // The read is bounded by StateFile::kMaxSize. A failed read gives an error rather than a
    // partial policy.
    const auto text = runtime::posix::readToEnd(rules->get(), StateFile::kMaxSize);
    if (!text) {
        return std::unexpected(QStringLiteral("unable to read ") + file);
    }
    return parse(QString::fromUtf8(*text));
}

bool SudoersPolicy::allowsWithoutPassword(const QString& user, uid_t uid, const QString& command,
                                          const QStringList& arguments) const {
    // This form lets a rule written "#1000" match uid 1000, whatever the user's name.
    const QString byUid = u'#' + QString::number(uid);
    // Every matching command in every matching entry overwrites decision, so the last match in
    // file order wins. For example, NOPASSWD for a command on one line and PASSWD for the same
    // command on a later line gives false.
    std::optional<bool> decision;
    for (const Entry& entry : m_entries) {
        if (!entry.users.contains(user) && !entry.users.contains(byUid) &&
            !entry.users.contains(QStringLiteral("ALL"))) {
            continue;
        }
        for (const Command& allowed : entry.commands) {
            if (allowed.path == command &&
                (!allowed.arguments || *allowed.arguments == arguments)) {
                decision = allowed.noPassword;
            }
        }
    }
    // With no matching command at all, a password is needed.
    return decision.value_or(false);
}

} // namespace wyndlark::platform
