#pragma once

#include "app/alerts/PhoneAlertError.h"

#include <variant>

namespace wyndlark {

// The outcome of the last send, which the settings window turns into its status line.
class PhoneAlertStatus {
public:
    struct Failed {
        PhoneAlertError error;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Sending {
        friend bool operator==(const Sending&, const Sending&) = default;
    };
    struct Sent {
        friend bool operator==(const Sent&, const Sent&) = default;
    };

    using Value = std::variant<Failed, Sending, Sent>;

    PhoneAlertStatus(Failed status)
        : m_value(std::move(status)) {}
    PhoneAlertStatus(Sending status)
        : m_value(status) {}
    PhoneAlertStatus(Sent status)
        : m_value(status) {}

    [[nodiscard]] const Value& value() const { return m_value; }
    template <typename S>
    [[nodiscard]] const S* as() const {
        return std::get_if<S>(&m_value);
    }

    friend bool operator==(const PhoneAlertStatus&, const PhoneAlertStatus&) = default;

private:
    Value m_value;
};

} // namespace wyndlark
