/*
 * Turns the end of each watched process into one `terminated` signal. `watch` opens a process
 * descriptor and listens for it to become readable, and `report` removes the entry and then emits.
 * Entries are keyed by pid, so a second `report` for the same pid finds nothing and stays silent.
 */
#include "platform/ApplicationExitWatch.h"

#include "runtime/posix/ProcessDescriptor.h"

#include <QMetaObject>
#include <QSocketNotifier>

namespace wyndlark::platform {

ApplicationExitWatch::ApplicationExitWatch(QObject* parent)
    : QObject(parent) {}

ApplicationExitWatch::~ApplicationExitWatch() = default;

void ApplicationExitWatch::watch(const RunningApplication& application) {
    // A pid that is already watched is skipped, which keeps its report to a single signal.
    if (m_watched.contains(application.pid)) {
        return;
    }
    Watched watched{application, UniqueFd(runtime::posix::openProcessDescriptor(application.pid)),
                    nullptr};
    // Checked after the descriptor was opened, so that it is known to name this application.
    const bool ended = !watched.process.isValid() || !application.isStillRunning();
    const qint32 pid = application.pid;
    if (!ended) {
        watched.notifier =
            std::make_unique<QSocketNotifier>(watched.process.get(), QSocketNotifier::Read);
        connect(watched.notifier.get(), &QSocketNotifier::activated, this,
                [this, pid] { report(pid); });
    }
    m_watched.emplace(pid, std::move(watched));
    // Queued, so even an application that has already ended is reported from the event loop and
    // not while `watch` is still running.
    if (ended) {
        QMetaObject::invokeMethod(
            this, [this, pid] { report(pid); }, Qt::QueuedConnection);
    }
}

void ApplicationExitWatch::report(qint32 pid) {
    const auto found = m_watched.find(pid);
    if (found == m_watched.end()) {
        return;
    }
    const RunningApplication application = found->second.application;
    // The notifier may be the one whose signal is being delivered: it goes later.
    if (found->second.notifier) {
        found->second.notifier->setEnabled(false);
        // Released from the entry rather than destroyed with it, because the erase below would
        // otherwise delete the notifier while its `activated` may still be running; disabling it
        // first stops further activations.
        found->second.notifier.release()->deleteLater();
    }
    m_watched.erase(found);
    emit terminated(application);
}

} // namespace wyndlark::platform
