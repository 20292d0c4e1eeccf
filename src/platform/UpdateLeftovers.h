#pragma once

#include <QString>

namespace wyndlark::platform {

// What an install leaves when it is killed mid-way: the installer's copy of an update beside the
// application (".<name>.app.incoming-<installer pid>") and staged updates in the feed's staging
// folder. Each belongs to a process while that process runs: a copy to the installer that made
// it, a staged update to the process that staged it (its folder is named by stagingName()) and
// to every installer handed it. What no live owner holds is removed. Pids are reused: an owner
// counts only while the very process runs (an installer's executable, the stager's start time).
// Blocking.
class UpdateLeftovers {
public:
    UpdateLeftovers() = delete;

    // A name for a staging folder that belongs to the calling process.
    [[nodiscard]] static QString stagingName();

    // Removes what no live owner holds beside `bundle` and in `stagingFolder`; `installer` is the
    // installer's executable.
    static void sweep(const QString& bundle, const QString& stagingFolder,
                      const QString& installer);
};

} // namespace wyndlark::platform
