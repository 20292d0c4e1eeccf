#pragma once

#include "runtime/OneOf.h"

#include <QString>

namespace wyndlark {

// The cases of PhoneAlertError.
struct PhoneAlertErrorCases {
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
};

// Why a message to the phone was not sent. Written into the log by its case name; `other` as
// other("TEXT"), with the text quoted and escaped because it may hold what Messages or a hostile
// participant name put there.
class PhoneAlertError
    : public runtime::OneOf<PhoneAlertErrorCases::Other, PhoneAlertErrorCases::InvalidHandle,
                            PhoneAlertErrorCases::AutomationDenied,
                            PhoneAlertErrorCases::NoIMessageAccount> {
public:
    using Other = PhoneAlertErrorCases::Other;
    using InvalidHandle = PhoneAlertErrorCases::InvalidHandle;
    using AutomationDenied = PhoneAlertErrorCases::AutomationDenied;
    using NoIMessageAccount = PhoneAlertErrorCases::NoIMessageAccount;

    using OneOf::OneOf;

    [[nodiscard]] static PhoneAlertError other(QString text) { return Other{std::move(text)}; }
};

} // namespace wyndlark
