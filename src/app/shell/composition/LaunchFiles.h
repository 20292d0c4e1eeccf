#pragma once

#include "app/session/Notifying.h"
#include "app/state/Config.h"
#include "app/state/LidCloseDefaultsChange.h"
#include "app/state/RuntimeState.h"
#include "app/state/Store.h"
#include "runtime/Clock.h"

#include <QStringList>
#include <optional>

namespace wyndlark {

// state.json and config.json as the launch reads them, before the session manager exists.
// An unreadable journal is used as the clean one in memory and left in place, so that every
// transaction refuses until it is fixed. A config.json with out-of-range floors or from before
// the lid-close defaults is corrected and saved. One that cannot be read or decoded is moved aside
// under a dated name and the defaults are used, so that the next save cannot write them over the
// user's settings; when it cannot be moved it stays, and nothing at launch may write over it.
struct LaunchFiles {
    RuntimeState journal;
    Config config;
    // The lid-close defaults the correction applied, for the launch reconcile to announce.
    std::optional<LidCloseDefaultsChange> pendingLidCloseNotice;
    // What the user must see, in the order it happened: each becomes lastError, counted.
    QStringList failures;
    // config.json could not be used and is still in place under its own name.
    bool configKept = false;

    // Reads both files from `store`; posts through `notifier` what the user must be told at once.
    [[nodiscard]] static LaunchFiles read(const Store& store, Notifying& notifier,
                                          runtime::WallTime now);

private:
    void readJournal(const Store& store);
    void readConfig(const Store& store, Notifying& notifier, runtime::WallTime now);
    void correct(Config loaded, const Store& store);
    void moveAsideUnreadableConfig(const QString& detail, const Store& store, Notifying& notifier,
                                   runtime::WallTime now);
};

} // namespace wyndlark
