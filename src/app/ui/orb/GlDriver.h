#pragma once

namespace wyndlark::ui {

// Keeps Mesa's GL driver, once the orb has loaded it, loaded until the process ends. The driver
// holds what it allocates through its own globals and is unloaded with the application object,
// before LeakSanitizer's check at exit runs; still loaded, its globals still count as roots and
// that memory as reachable. Called once the event loop has ended; loads nothing.
void keepGlDriverLoaded();

} // namespace wyndlark::ui
