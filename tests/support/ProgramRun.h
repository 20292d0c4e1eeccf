#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace wyndlark::testkit {

// How one run of a program ended: its exit status (-1 when it crashed or did not finish within
// the wait) and what it wrote.
struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs `program` to its end (`limit` at most), with `input` on its standard input and, when given,
// `environment` in place of this process's.
inline ProgramRun runProgram(const QString& program, const QStringList& arguments,
                             const QByteArray& input = {},
                             const std::optional<QProcessEnvironment>& environment = {},
                             std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    QProcess process;
    if (environment) {
        process.setProcessEnvironment(*environment);
    }
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(static_cast<int>(limit.count()));
    return {finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace wyndlark::testkit
