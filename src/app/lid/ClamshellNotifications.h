#pragma once

#include "app/lid/ClamshellWatchError.h"

#include <expected>
#include <functional>

namespace wyndlark {

// The general-interest messages of the power-management root domain, each a hint that the lid
// may have moved (a message need not mean a change, and a change may come without a message
// that shows it). Main thread.
class ClamshellNotifications {
public:
    virtual ~ClamshellNotifications() = default;

    // Calls `message` on the main thread for every message until `stop()`. A failed start holds
    // nothing.
    [[nodiscard]] virtual std::expected<void, ClamshellWatchError>
    start(std::function<void()> message) = 0;
    // Releases what `start` holds; no message is delivered after it returns.
    virtual void stop() = 0;
};

} // namespace wyndlark
