#pragma once

#include "app/state/ProcessIdentity.h"

#include <QString>
#include <unordered_map>
#include <vector>

namespace wyndlark {

// One application to stop at lid close: its process tree in stop order, with what each pid must
// still be when the signal goes out (its parent and its start identity at planning time).
struct FreezeGroup {
    QString bundleId;
    QString name; // the display name, for messages
    std::vector<qint32> pids;
    std::unordered_map<qint32, qint32> expectedParents;
    std::unordered_map<qint32, ProcessIdentity> identities;

    bool operator==(const FreezeGroup&) const = default;
};

} // namespace wyndlark
