/*
 * Turns network path reports into main-thread updates of isOnline, and calls onChange only when
 * the value flips.
 */
#include "app/alerts/NetworkReachability.h"

#include "runtime/MainThread.h"

#include <QPointer>

namespace wyndlark {

void NetworkReachability::start() {
    if (m_monitor) {
        return;
    }
    m_monitor = std::make_unique<platform::NetworkPathMonitor>(
        [self = QPointer<NetworkReachability>(this)](bool satisfied) {
            runtime::postToMainThread([self, satisfied] {
                if (!self || self->m_isOnline == satisfied) {
                    return;
                }
                self->m_isOnline = satisfied;
                if (self->onChange) {
                    self->onChange(satisfied);
                }
            });
        });
    m_monitor->start();
}

} // namespace wyndlark
