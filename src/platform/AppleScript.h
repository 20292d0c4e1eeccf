#pragma once

#include "runtime/Clock.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace wyndlark::platform {

// What a failed script reports, as the system's error information carries it: an error number
// and an error message, either of which may be missing.
struct AppleScriptErrorInfo {
    std::optional<int> number;
    std::optional<QString> message;
    friend bool operator==(const AppleScriptErrorInfo&, const AppleScriptErrorInfo&) = default;
};

// A compiled script, shaped like the system's AppleScript object. The machine runs it through its
// osascript (the script goes to standard input, never onto a command line). A script whose target
// never answers fails after the system's Apple-event time-out, with the child killed.
class AppleScript {
public:
    // The system's default wait for an answer to an Apple event.
    static constexpr runtime::Seconds kEventTimeout{120};
    static constexpr int kEventTimedOut = -1712;

    // Absent when the source cannot be made into a script: a NUL character cannot be handed to
    // the script runner.
    [[nodiscard]] static std::optional<AppleScript> create(QString source);

    // Runs the script once. Absent when it succeeded, else its error information. Main thread;
    // the child is watched by the event loop and the time-out runs on `clock`.
    [[nodiscard]] QCoro::Task<std::optional<AppleScriptErrorInfo>>
    execute(runtime::Clock& clock) const;

    // The error information in osascript's error output ("0:N: execution error: MESSAGE (NUMBER)"
    // on its last line); a text it cannot read gives the trimmed text as the message and no number.
    [[nodiscard]] static AppleScriptErrorInfo errorInfo(const QString& standardError);

private:
    explicit AppleScript(QString source)
        : m_source(std::move(source)) {}

    QString m_source;
};

} // namespace wyndlark::platform
