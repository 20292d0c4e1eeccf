#pragma once

#include "app/session/SessionManager.h"
#include "app/shell/updates/UpdateCoordinator.h"

#include <QObject>

namespace wyndlark {

// Keeps the update coordinator told whether a session runs and whether the launch reconcile is
// still owed: until it has run, a session on disk may yet be resumed, and an update that
// installed meanwhile would quit over it. The owed reconcile holds the install only; the panel's
// screen and the start decision see no session. Each change is passed on by a task of its own,
// which reads the manager when it runs. Main thread.
class UpdateSessionFeed final : public QObject {
public:
    // Tells `updates` at once, then after every change; both must outlive the feed.
    UpdateSessionFeed(SessionManager& manager, UpdateCoordinator& updates,
                      QObject* parent = nullptr);

    // Tells the coordinator now.
    void tell();

private:
    SessionManager& m_manager;
    UpdateCoordinator& m_updates;
};

} // namespace wyndlark
