#pragma once

#include "app/backstop/BackstopError.h"

#include <QCoroTask>
#include <expected>

namespace wyndlark {

// The launchd recovery agent that puts back what the journal records, every minute and whether or
// not the application still runs.
class BackstopScheduling {
public:
    virtual ~BackstopScheduling() = default;

    // Makes sure the agent is installed, loaded and current; changes nothing when it already is.
    [[nodiscard]] virtual QCoro::Task<std::expected<void, BackstopError>> arm() = 0;
};

} // namespace wyndlark
