#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace wyndlark::platform {

// Where a Mach service lives in the stand-in: a Unix stream socket at
// <platform root>/var/run/<service>.sock, carrying one message per line each way.
//
// A connection opens with the service: once it has checked the process that connected, it sends
// the ready line, and only then may the caller write. A byte that arrives before the ready line
// was written before the caller was checked (by code the caller may have replaced since with the
// code that passed), so the service drops such a connection; and every message must come from the
// process that was checked, which the kernel's credentials on each message show, while it still
// runs the program that was checked (a process that execs other code keeps its connections).
struct XpcService {
    // Longest line either side reads, line end not counted; a peer that sends more is cut off.
    static constexpr qsizetype maxMessageLength = 4096;

    // "ready" and a line end.
    [[nodiscard]] static const QByteArray& readyLine();

    [[nodiscard]] static QString socketPath(const QString& machService);
};

} // namespace wyndlark::platform
