#pragma once

#include "runtime/OneOf.h"

#include <QString>
#include <optional>

namespace wyndlark {

// The cases of RelaunchOutcome.
struct RelaunchOutcomeCases {
    // The browser quit and an instance runs again after the reopen.
    struct Relaunched {
        bool operator==(const Relaunched&) const = default;
    };
    // No instance ran; nothing was done.
    struct NotRunning {
        bool operator==(const NotRunning&) const = default;
    };
    // The browser did not quit within the wait; it was not reopened.
    struct DidNotQuit {
        bool operator==(const DidNotQuit&) const = default;
    };
    // The reopen succeeded but no instance ran afterwards.
    struct NotRunningAfterOpen {
        bool operator==(const NotRunningAfterOpen&) const = default;
    };
    // The wait for the reopened browser was cancelled.
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    // The command line could not be read or trusted; the browser was left running.
    struct ArgsUnreadable {
        QString detail;
        bool operator==(const ArgsUnreadable&) const = default;
    };
    // The browser quit but could not be opened again.
    struct OpenFailed {
        QString detail;
        bool operator==(const OpenFailed&) const = default;
    };
};

// The result of one relaunch of a browser.
class RelaunchOutcome
    : public runtime::OneOf<RelaunchOutcomeCases::Relaunched, RelaunchOutcomeCases::NotRunning,
                            RelaunchOutcomeCases::DidNotQuit,
                            RelaunchOutcomeCases::NotRunningAfterOpen,
                            RelaunchOutcomeCases::Cancelled, RelaunchOutcomeCases::ArgsUnreadable,
                            RelaunchOutcomeCases::OpenFailed> {
public:
    using Relaunched = RelaunchOutcomeCases::Relaunched;
    using NotRunning = RelaunchOutcomeCases::NotRunning;
    using DidNotQuit = RelaunchOutcomeCases::DidNotQuit;
    using NotRunningAfterOpen = RelaunchOutcomeCases::NotRunningAfterOpen;
    using Cancelled = RelaunchOutcomeCases::Cancelled;
    using ArgsUnreadable = RelaunchOutcomeCases::ArgsUnreadable;
    using OpenFailed = RelaunchOutcomeCases::OpenFailed;

    using OneOf::OneOf;

    // What the user is told about the relaunch of `browser` (its name); none when there is
    // nothing to tell.
    [[nodiscard]] std::optional<QString> explanation(const QString& browser) const;
};

} // namespace wyndlark
