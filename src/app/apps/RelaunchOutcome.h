#pragma once

#include <QString>
#include <optional>
#include <variant>

namespace wyndlark {

// The result of one relaunch of a browser.
class RelaunchOutcome {
public:
    // The browser quit and an instance runs again after the reopen.
    struct Relaunched {
        friend bool operator==(const Relaunched&, const Relaunched&) = default;
    };
    // No instance ran; nothing was done.
    struct NotRunning {
        friend bool operator==(const NotRunning&, const NotRunning&) = default;
    };
    // The browser did not quit within the wait; it was not reopened.
    struct DidNotQuit {
        friend bool operator==(const DidNotQuit&, const DidNotQuit&) = default;
    };
    // The reopen succeeded but no instance ran afterwards.
    struct NotRunningAfterOpen {
        friend bool operator==(const NotRunningAfterOpen&, const NotRunningAfterOpen&) = default;
    };
    // The wait for the reopened browser was cancelled.
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    // The command line could not be read or trusted; the browser was left running.
    struct ArgsUnreadable {
        QString detail;
        friend bool operator==(const ArgsUnreadable&, const ArgsUnreadable&) = default;
    };
    // The browser quit but could not be opened again.
    struct OpenFailed {
        QString detail;
        friend bool operator==(const OpenFailed&, const OpenFailed&) = default;
    };

    using Value = std::variant<Relaunched, NotRunning, DidNotQuit, NotRunningAfterOpen, Cancelled,
                               ArgsUnreadable, OpenFailed>;

    template <typename T>
    requires std::is_constructible_v<Value, T> RelaunchOutcome(T value)
        : m_value(std::move(value)) {}

    [[nodiscard]] const Value& value() const { return m_value; }
    template <typename T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&m_value);
    }

    // What the user is told about the relaunch of `browser` (its name); none when there is
    // nothing to tell.
    [[nodiscard]] std::optional<QString> explanation(const QString& browser) const;

    friend bool operator==(const RelaunchOutcome&, const RelaunchOutcome&) = default;

private:
    Value m_value;
};

} // namespace wyndlark
