#pragma once

#include "app/network/WiFiFailure.h"
#include "runtime/CancellationToken.h"

#include <QCoroTask>
#include <QString>
#include <expected>

namespace wyndlark {

// Turns Wi-Fi off and on again, so that the system rejoins a network it knows. Main thread; the
// work happens away from it.
class WiFiKicking {
public:
    using Result = std::expected<void, WiFiFailure>;

    virtual ~WiFiKicking() = default;
    [[nodiscard]] virtual QCoro::Task<Result> kick(QString interfaceName,
                                                   runtime::CancellationToken cancel) = 0;
};

} // namespace wyndlark
