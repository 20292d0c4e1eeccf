#include "app/session/SessionCore.h"

#include <QDir>

namespace wyndlark {

SessionCore::SessionCore(const Paths& paths_, SessionCollaborators services_,
                         runtime::Clock& clock_, SessionOptions options_, RuntimeState journal_,
                         Config config, PublishedState::Listener listener,
                         CommandSettler::EndEntry end)
    : paths(paths_)
    , store(paths_)
    , services(services_)
    , clock(clock_)
    , options(std::move(options_))
    , published(std::move(journal_), std::move(config), std::move(listener))
    , journal(store, published, options.bootSession)
    , brightness(lifetime, clock, journal, published, services.display, services.keyboard,
                 options.reassertDelay)
    , hold(lifetime, clock, store, published, lifecycle, journal, brightness, services.notifier,
           [this](std::shared_ptr<UnfinishedCommand> command) {
               return settler.settle(std::move(command));
           })
    , runner(lifetime, clock, RecoveryLock::standard(paths), options.recoveryLockTimeout, store,
             published, lifecycle, journal, brightness, hold, services.notifier,
             options.processLookup)
    , settler(lifetime, clock, published, lifecycle, journal, brightness, hold, runner,
              services.sleepGuard, std::move(end)) {}

} // namespace wyndlark
