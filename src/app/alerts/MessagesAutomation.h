#pragma once

#include "app/alerts/PhoneMessageSending.h"
#include "runtime/Clock.h"
#include "runtime/SerialChain.h"

namespace wyndlark {

// Sends a message as an iMessage by scripting Messages. Each send builds a new script; the scripts
// of one object run one after the other, in the order the sends were asked for. Main thread.
class MessagesAutomation final : public PhoneMessageSending {
public:
    explicit MessagesAutomation(runtime::Clock& clock = runtime::Clock::live());

    // Fails at once with invalidHandle, touching nothing, for a handle that is not usable; else
    // with what the script's error number means: -1743 automationDenied; -10006, -1728, -1719
    // noIMessageAccount; anything else other(the error message).
    [[nodiscard]] QCoro::Task<Result> send(QString text, QString handle) override;

private:
    runtime::Clock& m_clock;
    runtime::SerialChain m_queue;
};

} // namespace wyndlark
