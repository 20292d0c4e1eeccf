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

bool UpdateSessionFeed::sessionForUpdates() const {
    return m_manager.isActive() || m_manager.launchReconcileOwed();
}

void UpdateSessionFeed::tell() {
    m_updates.sessionChanged(sessionForUpdates());
}

} // namespace wyndlark
