#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace wyndlark::platform {

// What every stand-in command does before its own work: find its machine from where it is
// installed, record the run in the machine's command log, and play the fault that a test injected
// for it.
//
// Faults live in <root>/sim/faults/<command name>.json: one rule or a list of rules; the first
// rule whose "args" (a list, matched as a prefix of the arguments; absent matches every run)
// match is played:
//   "times": n          the rule applies to the next n matching runs only, then is dropped
//   "ignoreSigterm": b  the run ignores SIGTERM from here on
//   "delay": seconds    the run waits this long first
//   "lid": "open"|"close"
//                       the run then moves the machine's lid, so the move is sure to come while
//                       its caller waits for it
//   "hang": true        the run never ends by itself
//   "status": n         the run prints "stdout" and "stderr" and exits with n instead of working
// Keys of the command's own (such as pmset's "revertSleepDisabledAfter") are handed back to it.
class StandIn {
public:
    // `systemPath` is where the command is installed in a machine, such as "/usr/bin/pmset".
    StandIn(QString systemPath, int argc, char** argv);

    // The platform root the command is installed in, or empty when it runs from elsewhere (the
    // build runs codesign from its build tree); state, log and faults exist only inside a root.
    [[nodiscard]] const QString& root() const { return m_root; }
    [[nodiscard]] const QStringList& arguments() const { return m_arguments; }
    [[nodiscard]] const QString& name() const { return m_name; }

    // Records the run and plays a matching fault. Returns the exit status when the fault decides
    // how the run ends, or 1 with a message when the faults cannot be read; otherwise the command
    // goes on, with the matched rule in `rule` (empty when none matched).
    [[nodiscard]] std::optional<int> begin(QJsonObject& rule);
    // The same for a command that only works inside a machine: run from anywhere else it says so
    // and ends with status 1.
    [[nodiscard]] std::optional<int> beginInMachine(QJsonObject& rule);

    static void out(const QString& text);
    static void err(const QString& text);

private:
    // The first matching rule (empty when none matches), taken; fails with a text for people when
    // the faults cannot be read.
    [[nodiscard]] std::expected<QJsonObject, QString> takeMatchingRule() const;
    void record() const;

    QString m_systemPath;
    QString m_name;
    QStringList m_arguments;
    QString m_root;
};

} // namespace wyndlark::platform
