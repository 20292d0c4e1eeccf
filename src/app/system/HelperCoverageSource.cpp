/*
 * Builds one process-wide coverage source from two checks: the helper daemon's status and whether
 * the sudoers rule is installed.
 */
#include "app/system/HelperCoverageSource.h"

#include "app/system/SMAppServiceHelperAvailability.h"
#include "app/system/SudoersRule.h"

namespace wyndlark {

const HelperCoverageSource& HelperCoverageSource::live() {
    // Built once on first use; each lambda queries again every time it is called.
    static const HelperCoverageSource source{
        [] { return SMAppServiceHelperAvailability().status(); },
        [] { return SudoersRule::isInstalled(); },
    };
    return source;
}

} // namespace wyndlark
