#pragma once

#include <QString>
#include <QtGlobal>

namespace wyndlark::platform {

// Where a Mach service lives in the stand-in: a Unix stream socket at
// <platform root>/var/run/<service>.sock, carrying one message per line each way.
struct XpcService {
    // Longest line either side reads; a peer that sends more is cut off.
    static constexpr qsizetype maxMessageLength = 4096;

    [[nodiscard]] static QString socketPath(const QString& machService);
};

} // namespace wyndlark::platform
