/*
 * Writes back the App Nap preference saved for each overridden app, and removes an app's journal
 * entry only after its own write succeeded. The loop works from a copy of the published overrides.
 * A failed preference write or a failed journal clear is recorded as a failure, and the entry
 * stays for a later pass.
 */
#include "app/session/restore/AppNapRestore.h"

#include "runtime/Log.h"

namespace wyndlark {

AppNapRestore::AppNapRestore(PublishedState& published, Journal& journal,
                             AppNapPreferencing& appNap)
    : m_published(published)
    , m_journal(journal)
    , m_appNap(appNap) {}

void AppNapRestore::restoreInJournal() {
    // Copied rather than referenced, so that the journal writes inside the loop cannot change the
    // list being walked.
    const std::vector<AppNapOverride> overrides = m_published.state().appNapOverrides;
    if (overrides.empty()) {
        return;
    }
    int restored = 0;
    for (const AppNapOverride& entry : overrides) {
        if (auto written = m_appNap.writeSleepDisabled(entry.previous, entry.bundleId); !written) {
            m_published.recordFailure(QStringLiteral("could not restore App Nap for ") +
                                      entry.bundleId + QStringLiteral(": ") +
                                      written.error().description() +
                                      QStringLiteral("; kept in the journal to retry"));
            continue;
        }
        ++restored;
        // Removes every entry with this bundle id, so duplicate entries for one app go together.
        // `restored` still counts this app if the clear below fails.
        const auto cleared = m_journal.write([bundleId = entry.bundleId](RuntimeState& journal) {
            std::erase_if(journal.appNapOverrides,
                          [&](const AppNapOverride& other) { return other.bundleId == bundleId; });
        });
        if (!cleared) {
            m_published.recordFailure(QStringLiteral("App Nap restored for ") + entry.bundleId +
                                      QStringLiteral(" but the journal entry could not be "
                                                     "cleared: ") +
                                      cleared.error().description() +
                                      QStringLiteral("; it will be retried"));
        }
    }
    Log::info(QStringLiteral("app nap restored for ") + QString::number(restored) +
              QStringLiteral(" app(s)"));
}

} // namespace wyndlark
