/*
 * Answers the coverage questions over a borrowed daemon registration and command runner; live
 * builds one shared instance.
 */
#include "app/sleep/HelperCoverageSource.h"

#include "app/process/CancellableCommand.h"
#include "app/sleep/SMAppServiceHelperDaemon.h"
#include "app/sleep/SudoersRule.h"

namespace wyndlark {

QCoro::Task<bool> HelperCoverageSource::sudoersRule() const {
    auto probe = SudoersRule::isInstalled(m_runner);
    co_return co_await probe;
}

const HelperCoverageSource& HelperCoverageSource::live() {
    // Function statics are built in declaration order on the first call, so the daemon and the
    // runner exist before the source that borrows them.
    static const SMAppServiceHelperDaemon daemon;
    static const CancellableCommand runner;
    static const HelperCoverageSource source(daemon, runner);
    return source;
}

} // namespace wyndlark
