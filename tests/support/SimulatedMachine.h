#pragma once

#include "platform/machine/CommandLog.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>
#include <vector>

namespace wyndlark::testkit {

// A fresh platform root for one test: a temporary folder set up by `wyndlark-sim init`, with
// WYNDLARK_PLATFORM_ROOT pointing at it while the object lives. The folder is open for reading
// by everyone, so that a child that dropped to another user can still reach the machine.
class SimulatedMachine {
public:
    // `rootLength`, when given, pads the root's path to that many characters, for tests of paths
    // past the system's limits; `rootName` is the name of the root's own folder.
    explicit SimulatedMachine(int rootLength = 0,
                              const QString& rootName = QStringLiteral("machine"));
    ~SimulatedMachine();
    SimulatedMachine(const SimulatedMachine&) = delete;
    SimulatedMachine& operator=(const SimulatedMachine&) = delete;

    // Empty when the machine is ready; otherwise what went wrong.
    [[nodiscard]] const QString& error() const { return m_error; }
    [[nodiscard]] const QString& root() const { return m_root; }
    [[nodiscard]] QString path(const QString& systemPath) const { return m_root + systemPath; }

    // Runs `wyndlark-sim` on this machine with `input` on its standard input; gives its exit
    // status and, if asked, its output.
    int sim(const QStringList& arguments, QString* output = nullptr,
            const QByteArray& input = {}) const;
    // Runs the installed pmset stand-in and gives its standard output.
    [[nodiscard]] QString pmset(const QStringList& arguments) const;
    // SleepDisabled as `pmset -g` shows it; absent when no line says 0 or 1.
    [[nodiscard]] std::optional<bool> sleepDisabled() const;
    // Injects a fault into a stand-in command (see platform/commands/StandIn.h).
    void setFault(const QString& command, const QByteArray& json) const;
    // The stand-in runs so far, of one command (such as "/usr/bin/pmset") or of all.
    [[nodiscard]] std::vector<platform::CommandLog::Entry>
    commands(const QString& command = {}) const;

    [[nodiscard]] static QString simTool();

private:
    QTemporaryDir m_dir;
    QString m_root;
    QString m_error;
    std::optional<QByteArray> m_previousRoot;
};

} // namespace wyndlark::testkit
