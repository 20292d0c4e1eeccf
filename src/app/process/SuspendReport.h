#pragma once

#include <QtGlobal>
#include <vector>

namespace wyndlark {

// What a suspend did with each pid, in input order.
struct SuspendReport {
    // SIGSTOP delivered.
    std::vector<qint32> stopped;
    // Everything else.
    std::vector<qint32> skipped;

    bool operator==(const SuspendReport&) const = default;
};

} // namespace wyndlark
