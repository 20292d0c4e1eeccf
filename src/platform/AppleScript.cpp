/*
 * Runs a script through the machine's osascript and turns the outcome into error information.
 * `create` refuses sources that contain a NUL. `execute` starts the child, feeds it the source on
 * standard input, arms a kill timer on the given clock and waits for the child to end or fail to
 * start. It then reports, in this order, a start failure, a time-out, success or the parsed error
 * output. `errorInfo` reads only the last line of that output.
 */
#include "platform/AppleScript.h"

#include "platform/PlatformRoot.h"
#include "runtime/Completion.h"

#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <memory>

namespace wyndlark::platform {

std::optional<AppleScript> AppleScript::create(QString source) {
    if (source.contains(QChar(0))) {
        return std::nullopt;
    }
    return AppleScript(std::move(source));
}

AppleScriptErrorInfo AppleScript::errorInfo(const QString& standardError) {
    // Matches lines such as "0:5: execution error: Oops (-5)", which gives the message "Oops" and
    // the number -5; there may be two or three leading position numbers.
    static const QRegularExpression line(
        QStringLiteral("^-?\\d+:\\d+:(?:\\d+:)? (?:execution|syntax) error: (.*) \\((-?\\d+)\\)$"));
    const QString trimmed = standardError.trimmed();
    const QString last = trimmed.section(u'\n', -1);
    if (const auto match = line.match(last); match.hasMatch()) {
        bool ok = false;
        // A number too large for int leaves `ok` false, so the message is kept without a number.
        const int number = match.captured(2).toInt(&ok);
        AppleScriptErrorInfo info;
        info.message = match.captured(1);
        if (ok) {
            info.number = number;
        }
        return info;
    }
    AppleScriptErrorInfo info;
    if (!trimmed.isEmpty()) {
        info.message = trimmed;
    }
    return info;
}

QCoro::Task<std::optional<AppleScriptErrorInfo>> AppleScript::execute(runtime::Clock& clock) const {
    auto process = std::make_unique<QProcess>();
    runtime::Completion<void> ended;
    // The timer may outlive this frame when the task is dropped: it holds only shared state.
    auto timedOut = std::make_shared<bool>(false);
    QObject::connect(process.get(), &QProcess::finished, [ended] { ended.set(); });
    QObject::connect(process.get(), &QProcess::errorOccurred,
                     [ended](QProcess::ProcessError error) {
                         // Only a start failure ends the wait here, because the other process
                         // errors are left to `finished`.
                         if (error == QProcess::FailedToStart) {
                             ended.set();
                         }
                     });
    process->start(path(QStringLiteral("/usr/bin/osascript")), QStringList{});
    process->write(m_source.toUtf8());
    // Closing the write channel gives osascript the end of its input, so it can run the script.
    process->closeWriteChannel();
    const runtime::TimerId deadline =
        clock.schedule(kEventTimeout, [child = QPointer<QProcess>(process.get()), timedOut] {
            if (child) {
                *timedOut = true;
                child->kill();
            }
        });
    auto ending = ended.wait();
    co_await ending;
    // Cancelled as soon as the child has ended, so a script that already finished is not killed or
    // flagged later.
    clock.cancel(deadline);

    // Checked first, because a child that never started has no exit status or error output worth
    // reading.
    if (process->error() == QProcess::FailedToStart) {
        co_return AppleScriptErrorInfo{std::nullopt,
                                       QStringLiteral("osascript could not be started: ") +
                                           process->errorString()};
    }
    // Checked before the exit code, because a killed child otherwise looks like any other failed
    // run.
    if (*timedOut) {
        co_return AppleScriptErrorInfo{kEventTimedOut, QStringLiteral("AppleEvent timed out.")};
    }
    if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0) {
        co_return std::nullopt;
    }
    co_return errorInfo(QString::fromUtf8(process->readAllStandardError()));
}

} // namespace wyndlark::platform
