#pragma once

#include "runtime/OneOf.h"

#include <QString>
#include <optional>

namespace wyndlark {

// The cases of HotspotPasswordProblem.
struct HotspotPasswordProblemCases {
    // A failure, with its text.
    struct Error {
        QString text;
        friend bool operator==(const Error&, const Error&) = default;
    };
    // No password is saved.
    struct Missing {
        friend bool operator==(const Missing&, const Missing&) = default;
    };
    // A password exists that this build cannot read.
    struct Unreadable {
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
};

// What is wrong with the saved hotspot password, with its texts for the log and notifications,
// the status menu and the settings window.
class HotspotPasswordProblem : public runtime::OneOf<HotspotPasswordProblemCases::Error,
                                                     HotspotPasswordProblemCases::Missing,
                                                     HotspotPasswordProblemCases::Unreadable> {
public:
    using Error = HotspotPasswordProblemCases::Error;
    using Missing = HotspotPasswordProblemCases::Missing;
    using Unreadable = HotspotPasswordProblemCases::Unreadable;

    using OneOf::OneOf;

    [[nodiscard]] QString explanation() const;
    [[nodiscard]] QString menuLine() const;
    [[nodiscard]] std::optional<QString> settingsNotice() const;
};

} // namespace wyndlark
