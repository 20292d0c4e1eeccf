#include "app/state/LogFile.h"
#include "app/ui/orb/OrbeMotor.h"

#include <QApplication>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <string_view>

namespace {

// Mesa's GL driver keeps what it allocates reachable from its own globals and is unloaded as the
// application object goes, before the leak check runs: kept loaded, its globals still count.
void keepTheGlDriverLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("/dri/") != std::string_view::npos ||
                name.find("mesa") != std::string_view::npos) {
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

} // namespace

// The orb's tests draw with OpenGL, so the contexts' defaults are set before the application
// object exists, as the application does.
int main(int argc, char** argv) {
    wyndlark::ui::OrbeMotor::configureBeforeApplication();
    QApplication app(argc, argv);
    wyndlark::LogFile::installForApplication();
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    keepTheGlDriverLoaded();
    return status;
}
