#pragma once

#include <functional>

namespace wyndlark::runtime {

// Runs `fn` later on the main thread's event loop. Safe from any thread at any time, including
// while the process ends: a worker may finish after the application object is gone, and its
// result is then dropped (false) instead of being posted to freed memory.
bool postToMainThread(std::function<void()> fn);

} // namespace wyndlark::runtime
