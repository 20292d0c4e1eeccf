#pragma once

#include "app/session/Notifying.h"
#include "platform/UserNotificationCenter.h"

#include <QString>
#include <mutex>

namespace wyndlark {

// Posts every notification about a session as an immediate banner through the notification
// centre, and asks for the user's permission once in its lifetime. Outside an application bundle
// the centre would refuse the process, so the notifier only logs. Every post is logged, bundle or
// not. Posting neither waits for nor consults the permission: a post after a refusal is still
// handed over, and the centre's refusal, if any, is logged. Any thread: the one flag it changes is
// tested and set under its lock, which is never held across a call into the centre.
class Notifier final : public Notifying {
public:
    // `available` says whether the process runs from an application bundle
    // (runningInsideAppBundle(), read once by the composition root). `center` is borrowed.
    Notifier(platform::UserNotificationCenter& center, bool available);

    void post(const QString& title, const QString& body) override;
    // Sends the permission request unless this notifier has sent it already, whatever the answer
    // was; the answer is only logged. Nothing outside a bundle.
    void requestAuthorizationIfNeeded();

    [[nodiscard]] bool available() const { return m_available; }

    // The main bundle, read afresh, is an application bundle in full (AppBundle::isApplication).
    [[nodiscard]] static bool runningInsideAppBundle();

private:
    platform::UserNotificationCenter& m_center;
    const bool m_available;
    std::mutex m_lock;
    bool m_authorizationRequested = false;
};

} // namespace wyndlark
