#pragma once

#include "app/shell/updates/PolicyFetchError.h"

#include <QByteArray>
#include <QCoroTask>
#include <expected>

namespace wyndlark {

// The app-policy request. The result is wrapped in a struct: an awaited expected does not
// always compile in Debug builds.
class PolicyFetching {
public:
    struct Result {
        std::expected<QByteArray, PolicyFetchError> body;
    };

    virtual ~PolicyFetching() = default;

    // The body of a 200 reply. Main thread.
    [[nodiscard]] virtual QCoro::Task<Result> fetch() = 0;
};

} // namespace wyndlark
