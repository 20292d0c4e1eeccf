#pragma once

#include "app/apps/AppNapPreferencing.h"
#include "app/session/journal/Journal.h"
#include "app/session/model/PublishedState.h"

namespace wyndlark {

// Puts back the App Nap preference of every app the session overrode. An override leaves the
// journal only once its preference was written back; each app is independent of the others.
// Main thread, inside a transaction.
class AppNapRestore {
public:
    AppNapRestore(PublishedState& published, Journal& journal, AppNapPreferencing& appNap);

    void restoreInJournal();

private:
    PublishedState& m_published;
    Journal& m_journal;
    AppNapPreferencing& m_appNap;
};

} // namespace wyndlark
