#pragma once

#include "app/lid/FreezeGroup.h"
#include "app/process/ProcessSignaling.h"
#include "app/state/Config.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace wyndlark {

// What the lid-close actions and the Docker rule need of the freezer: plans made from a fresh list
// of running applications and a fresh process snapshot, and the control that stops and resumes
// the planned processes. Main thread.
class Freezing {
public:
    virtual ~Freezing() = default;

    // This application's own bundle identifier, which is never frozen.
    [[nodiscard]] virtual const QString& selfBundleId() const = 0;
    // Stops, cancels and resumes processes after proving their identity.
    [[nodiscard]] virtual ProcessSignaling& control() = 0;
    // The groups to stop at lid close under `config`, the denylist applied.
    [[nodiscard]] virtual std::vector<FreezeGroup> lidCloseGroups(const Config& config) = 0;
    // The groups of `bundleIds`, without the denylist.
    [[nodiscard]] virtual std::vector<FreezeGroup>
    groupsWithoutDenylist(const QStringList& bundleIds, const Config& config) = 0;
};

} // namespace wyndlark
