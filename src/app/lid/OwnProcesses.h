#pragma once

#include <QtGlobal>
#include <optional>

namespace wyndlark {

// The processes a freeze must never stop: this application's and its helper daemon's. Stopping
// either, or a process above either of them, would leave nothing but the backstop agent to undo
// the freeze.
struct OwnProcesses {
    qint32 application = 0;
    // Absent while no helper daemon serves its socket.
    std::optional<qint32> helper;

    bool operator==(const OwnProcesses&) const = default;
};

} // namespace wyndlark
