#pragma once

#include <QString>
#include <optional>
#include <variant>

namespace wyndlark {

// What is wrong with the saved hotspot password, with its texts for the log and notifications,
// the status menu and the settings window.
class HotspotPasswordProblem {
public:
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

    using Value = std::variant<Error, Missing, Unreadable>;

    HotspotPasswordProblem(Error problem)
        : m_value(std::move(problem)) {}
    HotspotPasswordProblem(Missing problem)
        : m_value(problem) {}
    HotspotPasswordProblem(Unreadable problem)
        : m_value(problem) {}

    [[nodiscard]] const Value& value() const { return m_value; }
    template <typename P>
    [[nodiscard]] const P* as() const {
        return std::get_if<P>(&m_value);
    }

    [[nodiscard]] QString explanation() const;
    [[nodiscard]] QString menuLine() const;
    [[nodiscard]] std::optional<QString> settingsNotice() const;

    friend bool operator==(const HotspotPasswordProblem&, const HotspotPasswordProblem&) = default;

private:
    Value m_value;
};

} // namespace wyndlark
