#pragma once

#include "app/session/SessionCollaborators.h"
#include "app/session/SessionOptions.h"
#include "app/session/journal/Journal.h"
#include "app/session/journal/JournalFollower.h"
#include "app/session/lifecycle/LaunchReconcile.h"
#include "app/session/lifecycle/SessionEnd.h"
#include "app/session/lifecycle/SessionHooks.h"
#include "app/session/lifecycle/SessionStart.h"
#include "app/session/lifecycle/SessionTimers.h"
#include "app/session/model/Lifecycle.h"
#include "app/session/model/PublishedState.h"
#include "app/session/power/LowPowerSwitch.h"
#include "app/session/restore/AppNapRestore.h"
#include "app/session/restore/AudioRestore.h"
#include "app/session/restore/BrightnessRestore.h"
#include "app/session/restore/EndRetry.h"
#include "app/session/restore/JournalRestore.h"
#include "app/session/restore/KeptBrightnessRecheck.h"
#include "app/session/restore/LidUndo.h"
#include "app/session/transactions/CommandHold.h"
#include "app/session/transactions/CommandSettler.h"
#include "app/session/transactions/TransactionRunner.h"
#include "app/state/Config.h"
#include "app/state/Paths.h"
#include "app/state/RuntimeState.h"
#include "app/state/Store.h"
#include "runtime/Clock.h"

#include <QObject>

namespace wyndlark {

// The session manager's units, built and wired together; SessionManager is their observable
// face. Each unit owns the fields only it touches and reaches the others through the references
// it was given here. Every delayed task and every task that outlives a call checks `lifetime`,
// which ends with this object. Main thread.
class SessionCore {
public:
    // `journal` and `config` are state.json and config.json as read at launch; `listener` hears of
    // every change of a published value; `end` runs the end of the session that a refused
    // transaction owed, an incomplete end left pending or the deadline reached (none: an owed end
    // stays pending);
    // `endInTransaction` ends the session from inside a running transaction (none: the brightness
    // re-check leaves a restore it finds owed to the next end or launch).
    SessionCore(const Paths& paths, SessionCollaborators services, runtime::Clock& clock,
                SessionOptions options, RuntimeState journal, Config config,
                PublishedState::Listener listener, CommandSettler::EndEntry end,
                KeptBrightnessRecheck::EndInTransaction endInTransaction);
    SessionCore(const SessionCore&) = delete;
    SessionCore& operator=(const SessionCore&) = delete;

    // First, so that it goes last: a task resumed after the units are gone finds it gone too.
    QObject lifetime;
    const Paths paths;
    const Store store;
    SessionCollaborators services;
    runtime::Clock& clock;
    const SessionOptions options;
    PublishedState published;
    Lifecycle lifecycle;
    // Filled in by the session manager, which holds the services and the phone alerts.
    SessionHooks hooks;
    Journal journal;
    BrightnessRestore brightness;
    CommandHold hold;
    TransactionRunner runner;
    // Not started here: the session manager's owner decides whether state.json is followed.
    JournalFollower follower;
    CommandSettler settler;
    EndRetry endRetry;
    KeptBrightnessRecheck keptRecheck;
    AudioRestore audio;
    AppNapRestore appNap;
    LidUndo lid;
    LowPowerSwitch lowPower;
    JournalRestore restore;
    SessionTimers timers;
    SessionEnd ending;
    SessionStart starting;
    LaunchReconcile reconcile;
};

} // namespace wyndlark
