#include "app/ui/orb/GlDriver.h"
#include "runtime/MainThread.h"
#include "support/ui/QtRangeWarnings.h"
#include "support/ui/Screenshot.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Read by the address sanitizer, when the tests are built with it, before anything runs. In a
// process that has loaded Mesa's driver its bookkeeping of dynamic TLS blocks (from
// __tls_get_addr) records ranges that are no memory, and LeakSanitizer's scan of them at exit
// sometimes crashes ("Tracer caught signal 11"). Without that bookkeeping the driver's TLS is not
// scanned, which leaves no block of ours unreached.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

// The view tests own a widget application, set up before it exists as the views expect.
int main(int argc, char** argv) {
    // Listing the tests (ctest's discovery runs without the tests' environment) needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    wyndlark::testkit::prepareViewProcess();
    // The views follow the machine's look: give them a machine of their own, light with both
    // accessibility options off until a test says otherwise.
    QTemporaryDir machine;
    qputenv("WYNDLARK_PLATFORM_ROOT", machine.path().toUtf8());
    QApplication app(argc, argv);
    wyndlark::testkit::pinViewFonts();
    ::testing::InitGoogleTest(&argc, argv);
    wyndlark::testkit::failOnRangeWarnings();
    const int status = RUN_ALL_TESTS();
    wyndlark::ui::keepGlDriverLoaded();
    wyndlark::runtime::WorkerCount::drain(60000);
    return status;
}
