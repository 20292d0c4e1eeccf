#pragma once

#include "app/process/CancellableCommand.h"
#include "app/process/CommandError.h"
#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace wyndlark {

// Types the word continue (and optionally Enter) into the tmux panes the user listed, after a long
// outage has left coding agents waiting. A pane is typed into only when tmux confirms that it
// exists, is alive, is in no copy or choose mode, takes input and carries the nudge mark; the keys
// then go to the pane id tmux reported, never to the target as typed. Main thread.
class TmuxNudge {
public:
    // True when the keys were typed; false when the target was skipped or a tmux command failed
    // (the runner logged why); an error when tmux cannot be run, overran its time-out or the run
    // was cancelled.
    using RunResult = std::expected<bool, CommandError>;
    using Runner = std::function<QCoro::Task<RunResult>(QString target, bool pressEnter,
                                                        runtime::CancellationToken cancel)>;

    // What the pane query says about a target.
    struct Pane {
        QString id;
        friend bool operator==(const Pane&, const Pane&) = default;
    };
    struct Skip {
        QString reason;
        friend bool operator==(const Skip&, const Skip&) = default;
    };
    using PaneCheck = std::variant<Pane, Skip>;

    static constexpr runtime::Seconds kCommandTimeout{5};
    // The pane option that marks a pane for nudges, and the older one still honoured.
    static constexpr const char* kMarkOption = "@wyndlark-nudge";
    static constexpr const char* kOlderMarkOption = "@valmora-nudge";

    explicit TmuxNudge(Runner run)
        : m_run(std::move(run)) {}

    // Nudges each target in order and answers how many were typed into. An empty target is passed
    // over; cancellation, or `permitted` answering no, stops the loop; an error moves on to the
    // next target.
    [[nodiscard]] QCoro::Task<int> nudge(QStringList targets, bool pressEnter,
                                         std::function<bool()> permitted,
                                         runtime::CancellationToken cancel = {}) const;

    // The tmux executables tried, in order (system paths).
    [[nodiscard]] static const QStringList& candidates();
    // The application's runner: the default server, one CancellableCommand. Made once.
    [[nodiscard]] static const Runner& liveRunner();
    // A runner on the server named `socketName` (tmux -L), or the default one.
    [[nodiscard]] static Runner makeLiveRunner(std::optional<QString> socketName,
                                               CancellableCommand command);
    // Reads the output of the pane query "#{pane_id} #{pane_dead} #{pane_in_mode}
    // #{pane_input_off}".
    [[nodiscard]] static PaneCheck check(const QString& paneState);

private:
    Runner m_run;
};

} // namespace wyndlark
