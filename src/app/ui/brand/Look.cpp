/*
 * Turns the platform's look settings into a Look: only the name "dark" gives a dark appearance.
 */
#include "app/ui/brand/Look.h"

#include "platform/LookSettings.h"

namespace wyndlark::ui {

Appearance Look::bestMatch(const QString& name) {
    return name == u"dark" ? Appearance::dark : Appearance::light;
}

// The two accessibility options are copied through unchanged.
Look Look::fromSettings(const platform::LookSettings& settings) {
    return Look{bestMatch(settings.appearance), settings.reduceMotion, settings.increaseContrast};
}

} // namespace wyndlark::ui
