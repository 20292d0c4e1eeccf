#pragma once

#include "app/alerts/PhoneAlertError.h"

#include <QCoroTask>
#include <QString>
#include <expected>

namespace wyndlark {

// The narrow transport through which the phone alerts send a text to a handle. Main thread.
class PhoneMessageSending {
public:
    using Result = std::expected<void, PhoneAlertError>;

    virtual ~PhoneMessageSending() = default;
    // Returns when the transport accepted the text, or fails with why it did not.
    [[nodiscard]] virtual QCoro::Task<Result> send(QString text, QString handle) = 0;
};

} // namespace wyndlark
