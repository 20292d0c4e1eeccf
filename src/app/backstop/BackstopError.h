#pragma once

#include "app/process/CommandError.h"
#include "app/state/OwnerOnlyError.h"
#include "helperkit/CodeRequirement.h"
#include "runtime/OneOf.h"

#include <QString>
#include <cstdint>

namespace wyndlark {

// The backstop agent's own refusals, each with its text.
struct BackstopErrorCases {
    // The bundle holds no recovery script for the agent to run.
    struct ScriptMissing {
        QString script;
        [[nodiscard]] QString description() const;
        bool operator==(const ScriptMissing&) const = default;
    };
    // The bundle's code requirement could not be pinned.
    struct CannotPin {
        QString bundle;
        CodeRequirement::CheckError error;
        [[nodiscard]] QString description() const;
    };
    // The property list could not be serialised; the serialiser's reason.
    struct NotSerialised {
        QString reason;
        [[nodiscard]] QString description() const;
        bool operator==(const NotSerialised&) const = default;
    };
    // The candidate property list could not be written; the file's error text.
    struct CandidateNotWritten {
        QString candidate;
        QString reason;
        [[nodiscard]] QString description() const;
        bool operator==(const CandidateNotWritten&) const = default;
    };
    // launchctl ran and refused to load the candidate.
    struct BootstrapFailed {
        std::int32_t status = 0;
        QString standardError;
        [[nodiscard]] QString description() const;
        bool operator==(const BootstrapFailed&) const = default;
    };
    // The candidate is loaded, but could not be moved over the property list.
    struct NotPublished {
        QString plist;
        std::int32_t errorNumber = 0;
        [[nodiscard]] QString description() const;
        bool operator==(const NotPublished&) const = default;
    };
};

// Why the backstop agent could not be armed: one of the agent's own refusals, or the error of a
// command (launchctl) or of an owner-only folder that ended the arm, carried as it came.
class BackstopError
    : public runtime::OneOf<BackstopErrorCases::ScriptMissing, BackstopErrorCases::CannotPin,
                            BackstopErrorCases::NotSerialised,
                            BackstopErrorCases::CandidateNotWritten,
                            BackstopErrorCases::BootstrapFailed, BackstopErrorCases::NotPublished,
                            CommandError, OwnerOnlyError> {
public:
    using ScriptMissing = BackstopErrorCases::ScriptMissing;
    using CannotPin = BackstopErrorCases::CannotPin;
    using NotSerialised = BackstopErrorCases::NotSerialised;
    using CandidateNotWritten = BackstopErrorCases::CandidateNotWritten;
    using BootstrapFailed = BackstopErrorCases::BootstrapFailed;
    using NotPublished = BackstopErrorCases::NotPublished;

    using OneOf::OneOf;
};

} // namespace wyndlark
