/*
 * Renders a refusal as text by visiting its case: the lock and journal cases pass their message
 * through unchanged, and the running-command case is built from its pid.
 */
#include "app/session/transactions/TransactionRefusal.h"

namespace wyndlark {

namespace {

struct Describe {
    QString operator()(const TransactionRefusal::LockBusy& refusal) const {
        return refusal.message;
    }
    QString operator()(const TransactionRefusal::JournalUnreadable& refusal) const {
        return refusal.message;
    }
    QString operator()(const TransactionRefusal::CommandRunning& refusal) const {
        // For pid 4321 this gives "commandRunning(pid: 4321)".
        return QStringLiteral("commandRunning(pid: ") + QString::number(refusal.pid) +
               QLatin1Char(')');
    }
};

} // namespace

QString TransactionRefusal::description() const {
    return visit(Describe{});
}

} // namespace wyndlark
