#include "app/sleep/HelperCoverageSource.h"

#include "app/sleep/SMAppServiceHelperDaemon.h"
#include "app/sleep/SudoersRule.h"

namespace wyndlark {

const HelperCoverageSource& HelperCoverageSource::live() {
    static const HelperCoverageSource source{
        [] { return SMAppServiceHelperDaemon().status(); },
        [] { return SudoersRule::isInstalled(); },
    };
    return source;
}

} // namespace wyndlark
