#pragma once

#include <QString>
#include <variant>

namespace wyndlark {

// Why a message to the phone was not sent. Written into the log by its case name; `other` as
// other("TEXT"), with the text quoted and escaped because it may hold what Messages or a hostile
// participant name put there.
class PhoneAlertError {
public:
    // Any other failure; the text says what happened.
    struct Other {
        QString text;
        [[nodiscard]] QString description() const;
        friend bool operator==(const Other&, const Other&) = default;
    };
    // The handle is neither an e-mail address nor a phone number.
    struct InvalidHandle {
        [[nodiscard]] QString description() const { return QStringLiteral("invalidHandle"); }
        friend bool operator==(const InvalidHandle&, const InvalidHandle&) = default;
    };
    // The system refused the application control of Messages.
    struct AutomationDenied {
        [[nodiscard]] QString description() const { return QStringLiteral("automationDenied"); }
        friend bool operator==(const AutomationDenied&, const AutomationDenied&) = default;
    };
    // Messages has no iMessage account, or the handle is not reachable through it.
    struct NoIMessageAccount {
        [[nodiscard]] QString description() const { return QStringLiteral("noIMessageAccount"); }
        friend bool operator==(const NoIMessageAccount&, const NoIMessageAccount&) = default;
    };

    using Value = std::variant<Other, InvalidHandle, AutomationDenied, NoIMessageAccount>;

    PhoneAlertError(Other error)
        : m_value(std::move(error)) {}
    PhoneAlertError(InvalidHandle error)
        : m_value(error) {}
    PhoneAlertError(AutomationDenied error)
        : m_value(error) {}
    PhoneAlertError(NoIMessageAccount error)
        : m_value(error) {}

    [[nodiscard]] static PhoneAlertError other(QString text) { return Other{std::move(text)}; }

    [[nodiscard]] const Value& value() const { return m_value; }

    // The error when it is of that kind, else null.
    template <typename E>
    [[nodiscard]] const E* as() const {
        return std::get_if<E>(&m_value);
    }

    [[nodiscard]] QString description() const {
        return std::visit([](const auto& error) { return error.description(); }, m_value);
    }

    friend bool operator==(const PhoneAlertError&, const PhoneAlertError&) = default;

private:
    Value m_value;
};

} // namespace wyndlark
