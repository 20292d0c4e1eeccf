#pragma once

#include <functional>

namespace wyndlark::runtime {

// Runs `fn` later on the main thread's event loop. Safe from any thread at any time, including
// while the process ends: a worker may finish after the application object is gone, and its
// result is then dropped (false) instead of being posted to freed memory.
bool postToMainThread(std::function<void()> fn);

// Counts the workers that run off the main thread (see offMainThread), and the child processes a
// coroutine awaits. A process must not end while one still runs: its static objects would be torn
// down under a worker, and a coroutine awaiting a child would never finish, its frames lost.
class WorkerCount {
public:
    static void started();
    static void finished();
    // Counts one worker for as long as it lives.
    class Held {
    public:
        Held() { started(); }
        ~Held() { finished(); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
    };
    // Waits until no worker runs, for at most `limitMs` milliseconds; false when one still runs.
    static bool waitForNone(int limitMs);
    // On the main thread, as the process ends: waits as waitForNone does while running the event
    // loop, then delivers what the last workers posted, so the coroutines awaiting them finish.
    static void drain(int limitMs);
};

// Ends a debug build at once when called off the main thread (the application object's thread),
// so that a main-thread-only type used from a worker fails where it is misused instead of racing.
// Nothing is checked before the application object exists, nor in release builds.
#ifdef NDEBUG
inline void assertMainThread() {}
#else
void assertMainThread();
#endif

} // namespace wyndlark::runtime
