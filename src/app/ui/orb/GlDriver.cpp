#include "app/ui/orb/GlDriver.h"

#include <dlfcn.h>
#include <link.h>
#include <string_view>

namespace wyndlark::ui {

void keepGlDriverLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.find("/dri/") != std::string_view::npos ||
                name.find("mesa") != std::string_view::npos) {
                // Only raises the flag of a library already loaded; loads nothing.
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

} // namespace wyndlark::ui
