/*
 * Builds the application's ShellRunner: each query resolves the executable through platform::path
 * and runs it with Shell::run, timing out on the captured clock.
 */
#include "app/network/ShellRunner.h"

#include "app/process/Shell.h"
#include "platform/PlatformRoot.h"

namespace wyndlark {

ShellRunner liveShellRunner(runtime::Clock& clock) {
    return [&clock](QString exe, QStringList args, runtime::Seconds timeout) {
        return Shell::run(platform::path(exe), std::move(args), timeout, clock);
    };
}

} // namespace wyndlark
