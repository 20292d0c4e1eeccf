#pragma once

#include "runtime/posix/UniqueFd.h"

#include <QString>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <set>

class QSocketNotifier;

namespace wyndlark::platform {

// One inotify instance for all the folder watches of a thread. The system allows a user only a
// few instances (128 by default) across all of its processes, and an instance per watch ran out
// when several copies of the application, its daemon and the simulator ran side by side.
//
// inotify gives a folder it already watches the same watch descriptor, and removing that ends the
// watch for everyone, so a folder watched twice shares one kernel watch, removed with its last
// user. Each event goes to the users of its watch, in the order they started, from a snapshot
// taken before the first of them is called: a handler may add or remove any watch, its own
// included, and destroy what owns it or the hub's last user; a watch removed meanwhile is not
// called. Events lost to an overflow of the kernel's queue are lost to every user, as they were
// to an instance of its own.
//
// Confined to the thread that made it, which runs a Qt event loop: `forThisThread` gives the
// calling thread's hub, made on first use and gone when the last `shared_ptr` to it goes.
class InotifyHub final : public std::enable_shared_from_this<InotifyHub> {
public:
    using Handler = std::function<void(const QString& name)>;
    using WatchId = std::uint64_t;

    // The calling thread's hub; absent when the system gives no inotify instance.
    [[nodiscard]] static std::shared_ptr<InotifyHub> forThisThread();

    ~InotifyHub();
    InotifyHub(const InotifyHub&) = delete;
    InotifyHub& operator=(const InotifyHub&) = delete;

    // Calls `handler` with the name of each file in `folder` written (closed after writing), moved
    // in or out, or removed, until the watch is removed. Fails with inotify's error number.
    [[nodiscard]] std::expected<WatchId, int> watch(const QString& folder, Handler handler);
    // An unknown or already removed watch is ignored.
    void unwatch(WatchId id);

private:
    struct Watch {
        int descriptor;
        // Shared, so that a handler that removes its own watch runs on to its end.
        std::shared_ptr<const Handler> handler;
    };

    explicit InotifyHub(UniqueFd inotify);

    void readEvents();
    // False when a handler destroyed the hub.
    [[nodiscard]] bool dispatch(int descriptor, const QString& name,
                                const std::weak_ptr<InotifyHub>& alive);

    UniqueFd m_inotify;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<WatchId, Watch> m_watches;
    // Watch descriptor -> the watches that share it, in the order they started.
    std::map<int, std::set<WatchId>> m_users;
    WatchId m_nextId = 1;
    // Events are being read (nested when a handler runs an event loop).
    int m_reading = 0;
};

} // namespace wyndlark::platform
