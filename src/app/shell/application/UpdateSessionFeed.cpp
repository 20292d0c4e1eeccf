#include "app/shell/application/UpdateSessionFeed.h"

#include "runtime/Spawn.h"

#include <QPointer>

namespace wyndlark {

UpdateSessionFeed::UpdateSessionFeed(SessionManager& manager, UpdateCoordinator& updates,
                                     QObject* parent)
    : QObject(parent)
    , m_manager(manager)
    , m_updates(updates) {
    tell();
    const auto changed = [this] {
        auto started =
            runtime::spawn([guard = QPointer<UpdateSessionFeed>(this)]() -> QCoro::Task<void> {
                if (guard) {
                    guard->tell();
                }
                co_return;
            });
    };
    connect(&manager, &SessionManager::sessionChanged, this, changed);
    connect(&manager, &SessionManager::launchReconcileOwedChanged, this, changed);
}

void UpdateSessionFeed::tell() {
    // Whatever holds an install is told before whatever lets one go, so that none slips in
    // between: a reconcile that resumed a session ends its hold after the session is known.
    const bool active = m_manager.isActive();
    if (m_manager.launchReconcileOwed()) {
        m_updates.launchReconcileOwedChanged(true);
        m_updates.sessionChanged(active);
    } else {
        m_updates.sessionChanged(active);
        m_updates.launchReconcileOwedChanged(false);
    }
}

} // namespace wyndlark
