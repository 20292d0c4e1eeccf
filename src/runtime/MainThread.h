#pragma once

#include <functional>

namespace wyndlark::runtime {

// Runs `fn` later on the main thread's event loop. Safe from any thread at any time, including
// while the process ends: a worker may finish after the application object is gone, and its
// result is then dropped (false) instead of being posted to freed memory.
bool postToMainThread(std::function<void()> fn);

// Ends a debug build at once when called off the main thread (the application object's thread),
// so that a main-thread-only type used from a worker fails where it is misused instead of racing.
// Nothing is checked before the application object exists, nor in release builds.
#ifdef NDEBUG
inline void assertMainThread() {}
#else
void assertMainThread();
#endif

} // namespace wyndlark::runtime
