#include "app/sleep/HelperCoverageSource.h"

#include "app/sleep/SMAppServiceHelperAvailability.h"
#include "app/sleep/SudoersRule.h"

namespace wyndlark {

const HelperCoverageSource& HelperCoverageSource::live() {
    static const HelperCoverageSource source{
        [] { return SMAppServiceHelperAvailability().status(); },
        [] { return SudoersRule::isInstalled(); },
    };
    return source;
}

} // namespace wyndlark
