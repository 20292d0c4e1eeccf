/*
 * Nudges tmux panes by running the tmux command line through one shared CancellableCommand. nudge
 * walks the targets and hands each to a Runner. The live runner from makeLiveRunner locates tmux,
 * queries the pane's state, parses it with check, confirms the nudge mark with show-options, and
 * only then runs send-keys on the pane id tmux reported. tmux missing, a time-out or cancellation
 * come back as errors; a skipped pane or a non-zero tmux exit is logged and comes back as false,
 * so nudge counts only panes actually typed into.
 */
#include "app/alerts/TmuxNudge.h"

#include "app/process/Shell.h"
#include "platform/PlatformRoot.h"
#include "runtime/Log.h"

#include <memory>

namespace wyndlark {

namespace {

// The separators fields splits on: a space and the listed code points; a tab (0x09) is not among
// them and stays inside a field.
bool isBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Drops empty pieces, so leading, trailing and repeated breaks yield no empty fields: "%3  0 0
// 0\n" gives ["%3","0","0","0"].
QStringList fields(const QString& text) {
    QStringList out;
    QString field;
    for (const QChar c : text) {
        if (isBreak(c)) {
            if (!field.isEmpty()) {
                out << std::exchange(field, {});
            }
        } else {
            field += c;
        }
    }
    if (!field.isEmpty()) {
        out << field;
    }
    return out;
}

// Flags count only as the exact text "0" or "1"; anything else makes the whole answer
// unverifiable.
bool isFlag(const QString& field) {
    return field == u"0" || field == u"1";
}

// tmux prints pane ids as "%" and ASCII digits; nothing else is trusted as one.
bool isPaneId(const QString& field) {
    // Rejects a lone "%" and anything not starting with it; "%12" passes, "%1a" fails the digit
    // check.
    if (field.size() < 2 || field.front() != u'%') {
        return false;
    }
    return std::all_of(field.begin() + 1, field.end(),
                       [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Marked only when show-options succeeded and printed exactly "on", with or without one trailing
// newline; empty output or any other value is no mark.
bool marks(const ShellResult& result) {
    return result.status == 0 &&
           (result.standardOutput == u"on" || result.standardOutput == u"on\n");
}

} // namespace

const QStringList& TmuxNudge::candidates() {
    static const QStringList paths = {QStringLiteral("/opt/homebrew/bin/tmux"),
                                      QStringLiteral("/usr/local/bin/tmux"),
                                      QStringLiteral("/usr/bin/tmux")};
    return paths;
}

// Made on first call and reused for the life of the process.
const TmuxNudge::Runner& TmuxNudge::liveRunner() {
    static const Runner runner = makeLiveRunner(std::nullopt, CancellableCommand{});
    return runner;
}

// Needs exactly four fields with the last three flags; the id is checked next, then the first set
// flag wins in the order dead, in mode, input off. "%3 0 1 0" gives the copy/choose Skip; "%3 0 0
// 0\n" gives Pane{"%3"}.
TmuxNudge::PaneCheck TmuxNudge::check(const QString& paneState) {
    const QStringList parts = fields(paneState);
    const QString trimmed = paneState.trimmed();
    if (parts.size() == 4 && isFlag(parts.at(1)) && isFlag(parts.at(2)) && isFlag(parts.at(3))) {
        const QString& id = parts.at(0);
        if (!isPaneId(id)) {
            return Skip{QStringLiteral("pane id unverifiable (") + trimmed + QStringLiteral(")")};
        }
        if (parts.at(1) == u"1") {
            return Skip{QStringLiteral("pane ") + id + QStringLiteral(" is dead")};
        }
        if (parts.at(2) == u"1") {
            return Skip{
                QStringLiteral("pane ") + id +
                QStringLiteral(" is in copy/choose mode; keys would not reach the program")};
        }
        if (parts.at(3) == u"1") {
            return Skip{QStringLiteral("pane ") + id + QStringLiteral(" input is disabled")};
        }
        return Pane{id};
    }
    // An empty answer reads as "no such pane"; any other shape, such as three fields or a flag of
    // "2", is quoted back trimmed.
    return Skip{QStringLiteral("pane state unverifiable (") +
                (trimmed.isEmpty() ? QStringLiteral("no such pane") : trimmed) +
                QStringLiteral(")")};
}

TmuxNudge::Runner TmuxNudge::makeLiveRunner(std::optional<QString> socketName,
                                            CancellableCommand command) {
    // Behind a shared_ptr, every copy of the returned std::function, including the one nudge
    // takes, runs through the same CancellableCommand.
    const auto shared = std::make_shared<const CancellableCommand>(std::move(command));
    return [socketName = std::move(socketName),
            shared](QString target, bool pressEnter,
                    runtime::CancellationToken cancel) -> QCoro::Task<RunResult> {
        // The binary is looked up on every run, each candidate passing through platform::path
        // first, so a tmux installed after start-up is found.
        QStringList installed;
        for (const QString& candidate : candidates()) {
            installed << platform::path(candidate);
        }
        const std::optional<QString> tmux = Shell::locate(installed);
        if (!tmux) {
            co_return std::unexpected(ShellError::launchFailed(
                QStringLiteral("tmux"),
                QStringLiteral("not found in ") + candidates().join(QStringLiteral(", "))));
        }
        const QStringList prefix =
            socketName ? QStringList{QStringLiteral("-L"), *socketName} : QStringList{};
        const auto tmuxRun = [&](const QStringList& args) {
            return shared->run(*tmux, prefix + args, kCommandTimeout,
                               StopPolicy::terminateThenKill(), std::nullopt, cancel);
        };
        const auto cancelled = [&] { return CommandError(CommandError::Cancelled{*tmux}); };

        // Checked before each tmux command, so a cancel between steps stops before the next
        // command starts.
        if (cancel.isCancelled()) {
            co_return std::unexpected(cancelled());
        }
        auto querying = tmuxRun({QStringLiteral("display-message"), QStringLiteral("-p"),
                                 QStringLiteral("-t"), target, QStringLiteral("-F"),
                                 QStringLiteral("#{pane_id} #{pane_dead} #{pane_in_mode} "
                                                "#{pane_input_off}")});
        const auto query = co_await querying;
        if (!query) {
            co_return std::unexpected(query.error());
        }
        // A non-zero exit, such as for an unknown target, is logged and answered false rather than
        // as an error.
        if (query->status != 0) {
            Log::error(QStringLiteral("tmux display-message -t ") + target + QStringLiteral(": ") +
                       query->standardError.trimmed());
            co_return false;
        }
        const PaneCheck pane = check(query->standardOutput);
        if (const auto* skip = std::get_if<Skip>(&pane)) {
            Log::error(QStringLiteral("tmux nudge to ") + target + QStringLiteral(" skipped: ") +
                       skip->reason);
            co_return false;
        }
        // From here on the id tmux reported is addressed, not the target as typed, so show-options
        // and send-keys reach the pane just checked.
        const QString id = std::get<Pane>(pane).id;

        if (cancel.isCancelled()) {
            co_return std::unexpected(cancelled());
        }
        auto asking = tmuxRun({QStringLiteral("show-options"), QStringLiteral("-qpv"),
                               QStringLiteral("-t"), id, QString::fromLatin1(kMarkOption)});
        const auto mark = co_await asking;
        if (!mark) {
            co_return std::unexpected(mark.error());
        }
        if (mark->status != 0) {
            Log::error(QStringLiteral("tmux show-options -t ") + id + QStringLiteral(" (") +
                       target + QStringLiteral("): ") + mark->standardError.trimmed());
            co_return false;
        }
        // The older option is asked only when the current one is not on; either being on is
        // enough.
        if (!marks(*mark)) {
            if (cancel.isCancelled()) {
                co_return std::unexpected(cancelled());
            }
            auto askingOlder =
                tmuxRun({QStringLiteral("show-options"), QStringLiteral("-qpv"),
                         QStringLiteral("-t"), id, QString::fromLatin1(kOlderMarkOption)});
            const auto olderMark = co_await askingOlder;
            if (!olderMark) {
                co_return std::unexpected(olderMark.error());
            }
            // The older query's exit status is not checked on its own: a non-zero exit fails marks
            // and counts as unmarked.
            if (!marks(*olderMark)) {
                Log::info(QStringLiteral("tmux nudge to ") + target +
                          QStringLiteral(" skipped: pane ") + id +
                          QStringLiteral(" is not marked for nudges; mark it with: tmux set-option "
                                         "-p -t ") +
                          id + QStringLiteral(" ") + QString::fromLatin1(kMarkOption) +
                          QStringLiteral(" on"));
                co_return false;
            }
        }

        if (cancel.isCancelled()) {
            co_return std::unexpected(cancelled());
        }
        // "continue" and "Enter" are separate send-keys arguments, so the word is typed and then
        // the key pressed.
        QStringList keys = {QStringLiteral("send-keys"), QStringLiteral("-t"), id,
                            QStringLiteral("continue")};
        if (pressEnter) {
            keys << QStringLiteral("Enter");
        }
        auto typing = tmuxRun(keys);
        const auto typed = co_await typing;
        if (!typed) {
            co_return std::unexpected(typed.error());
        }
        if (typed->status != 0) {
            Log::error(QStringLiteral("tmux send-keys -t ") + id + QStringLiteral(" (") + target +
                       QStringLiteral("): ") + typed->standardError.trimmed());
            co_return false;
        }
        co_return true;
    };
}

QCoro::Task<int> TmuxNudge::nudge(QStringList targets, bool pressEnter,
                                  std::function<bool()> permitted,
                                  runtime::CancellationToken cancel) const {
    // The runner is copied: the nudge may outlive the value it was started from.
    const Runner run = m_run;
    // Rises only when the runner answers true; skips and errors leave it unchanged.
    int count = 0;
    for (const QString& target : targets) {
        if (target.isEmpty()) {
            continue;
        }
        // Both stops are checked before each target, so a stop during one pane's run lets it
        // finish and ends the loop at the next.
        if (cancel.isCancelled()) {
            Log::info(QStringLiteral("tmux nudge to ") + target +
                      QStringLiteral(" skipped: cancelled"));
            break;
        }
        if (!permitted()) {
            Log::info(QStringLiteral("tmux nudge to ") + target +
                      QStringLiteral(" skipped: session stopped"));
            break;
        }
        auto running = run(target, pressEnter, cancel);
        const RunResult result = co_await running;
        // A cancelled run lands here too, is logged, and the cancel check at the top of the next
        // pass then ends the loop.
        if (!result) {
            Log::error(QStringLiteral("tmux nudge to ") + target + QStringLiteral(" failed: ") +
                       result.error().description());
        } else if (*result) {
            ++count;
            Log::info(QStringLiteral("tmux nudge sent to ") + target +
                      QStringLiteral(": continue") +
                      (pressEnter ? QStringLiteral(" + Enter") : QString()));
        }
    }
    co_return count;
}

} // namespace wyndlark
