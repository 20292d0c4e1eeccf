#pragma once

namespace wyndlark::testkit {

// Keeps Mesa's GL driver loaded until the process ends. The driver holds what it allocates
// through its own globals and is unloaded with the application object, before the leak check
// runs; loaded, its globals still count as roots. Called after the tests ran.
void keepGlDriverLoaded();

} // namespace wyndlark::testkit
