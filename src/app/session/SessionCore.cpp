/*
 * Builds every session unit and hands each the references it works through. Members are
 * initialized in declaration order, not in the order written here, so each unit may take only
 * units declared above it. The one unit needed before it exists is settler, which hold reaches
 * through a lambda that calls it later. journal_ seeds published, and the Journal unit is then
 * built on store, published and the boot session.
 */
#include "app/session/SessionCore.h"

#include <QDir>

namespace wyndlark {

// options_ is moved into the options member first, so every later use reads the member. end is
// copied into settler and endRetry and moved only into timers, its last use.
// RecoveryLock::standard reads the paths member, already set.
SessionCore::SessionCore(const Paths& paths_, SessionCollaborators services_,
                         runtime::Clock& clock_, SessionOptions options_, RuntimeState journal_,
                         Config config, PublishedState::Listener listener,
                         CommandSettler::EndEntry end,
                         KeptBrightnessRecheck::EndInTransaction endInTransaction)
    : paths(paths_)
    , store(paths_)
    , services(services_)
    , clock(clock_)
    , options(std::move(options_))
    , published(std::move(journal_), std::move(config), std::move(listener))
    , journal(store, published, options.bootSession)
    , brightness(lifetime, clock, journal, published, services.display, services.keyboard,
                 options.clamshell, options.reassertDelay)
    , hold(lifetime, clock, store, published, lifecycle, journal, brightness, services.notifier,
           [this](std::shared_ptr<UnfinishedCommand> command) {
               // This runs only when hold hands over a command, after construction, by which time
               // settler exists. `this` stays valid because hold is a member of this core.
               return settler.settle(std::move(command));
           })
    , runner(lifetime, clock, RecoveryLock::standard(paths), options.recoveryLockTimeout, store,
             published, lifecycle, journal, brightness, hold, services.notifier,
             options.processLookup)
    , follower(lifetime, store, journal, runner)
    , settler(lifetime, clock, published, lifecycle, journal, brightness, hold, runner,
              services.sleepGuard, end)
    , endRetry(lifetime, clock, published, lifecycle, options.recoveryRetryDelay, end)
    , keptRecheck(lifetime, clock, published, journal, brightness, runner, services.display,
                  services.keyboard, options.clamshell, options, std::move(endInTransaction))
    , audio(lifetime, clock, store, published, journal, runner, services.audio, options.clamshell,
            options.recoveryRetryDelay)
    , appNap(published, journal, services.appNap)
    , lid(lifetime, published, journal, runner, services.processControl, services.display,
          services.keyboard, brightness, audio, keptRecheck)
    , lowPower(lifetime, published, lifecycle, journal, brightness, hold, runner,
               services.sleepGuard, services.backstop, services.display)
    , restore(lifetime, published, journal, hold, brightness, lowPower, lid, appNap,
              services.sleepGuard)
    , timers(lifetime, clock, published, lifecycle, options, services.notifier, hooks,
             std::move(end))
    , ending(lifetime, clock, store, published, lifecycle, journal, runner, restore, endRetry,
             settler, timers, services.backstop, services.notifier, hooks,
             options.recoveryRetryDelay)
    , starting(lifetime, clock, store, published, lifecycle, journal, runner, hold, settler, ending,
               timers, services.sleepGuard, services.backstop, services.appNap, options.clamshell,
               hooks)
    , reconcile(lifetime, clock, store, published, lifecycle, journal, runner, hold, ending,
                starting, timers, lid, audio, brightness, services.sleepGuard, services.backstop,
                services.notifier, options.clamshell, hooks, options.recoveryRetryDelay) {}

} // namespace wyndlark
