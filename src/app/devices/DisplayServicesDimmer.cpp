/*
 * Drives the built-in display's brightness through three functions resolved from a private
 * library, and its sleep, wake and sleep state through platform display calls. symbols() resolves
 * once under m_lock and keeps the outcome, functions or error, so a failure is never retried.
 * readBrightness and setBrightness then pick the display afresh, check that its brightness can
 * change and call get or set. requestSleep, wake and isAsleep do not depend on the resolution.
 */
#include "app/devices/DisplayServicesDimmer.h"

#include "app/devices/DisplayPower.h"
#include "platform/Displays.h"
#include "platform/DynamicLibrary.h"
#include "runtime/Log.h"

#include <vector>

namespace wyndlark {

namespace {

const QString kDisplayServicesPath =
    QStringLiteral("/System/Library/PrivateFrameworks/DisplayServices.framework/DisplayServices");

std::unexpected<DisplayPowerError> failure(QString what) {
    return std::unexpected(DisplayPowerError{std::move(what)});
}

} // namespace

// Only stores the version; nothing is opened until the first call that needs the functions.
DisplayServicesDimmer::DisplayServicesDimmer(int osMajorVersion)
    : m_osMajorVersion(osMajorVersion) {}

DisplayServicesDimmer::Resolution DisplayServicesDimmer::resolve(int osMajorVersion) {
    // The version is checked before the library is opened, so on an unmeasured version the library
    // is never loaded. Only this refusal is logged.
    if (const auto refusal = DisplayPower::displayServicesRefusal(osMajorVersion)) {
        Log::error(QStringLiteral("display darkening refused: ") + *refusal);
        return failure(*refusal);
    }
    const auto library = platform::DynamicLibrary::open(kDisplayServicesPath);
    if (!library) {
        return failure(QStringLiteral("DisplayServices.framework could not be loaded"));
    }
    const auto lookUp = [&](const char* name) {
        // A symbol that is not found becomes nullopt, so each lookup below is tested the same way.
        const auto symbol = library->symbol(QString::fromLatin1(name));
        return symbol ? std::optional(symbol) : std::nullopt;
    };
    // In this order: the first one missing names the failure.
    const auto get = lookUp("DisplayServicesGetBrightness");
    if (!get) {
        return failure(QStringLiteral("DisplayServices.framework has no "
                                      "DisplayServicesGetBrightness"));
    }
    const auto set = lookUp("DisplayServicesSetBrightness");
    if (!set) {
        return failure(QStringLiteral("DisplayServices.framework has no "
                                      "DisplayServicesSetBrightness"));
    }
    const auto canChange = lookUp("DisplayServicesCanChangeBrightness");
    if (!canChange) {
        return failure(QStringLiteral("DisplayServices.framework has no "
                                      "DisplayServicesCanChangeBrightness"));
    }
    // The raw symbols are cast to the GetBrightness, SetBrightness and CanChangeBrightness
    // signatures, which every later call goes through.
    return Symbols{reinterpret_cast<GetBrightness>(*get), reinterpret_cast<SetBrightness>(*set),
                   reinterpret_cast<CanChangeBrightness>(*canChange)};
}

DisplayServicesDimmer::Resolution DisplayServicesDimmer::symbols() {
    // Only the resolution runs under the lock; the functions are called after it is released.
    const std::lock_guard lock(m_lock);
    // The first call resolves and stores the outcome; later calls return copies, and a failure is
    // never tried again.
    if (!m_resolved) {
        m_resolved = resolve(m_osMajorVersion);
    }
    return *m_resolved;
}

std::uint32_t DisplayServicesDimmer::builtInDisplay() {
    const std::uint32_t main = platform::Displays::mainDisplayID();
    std::vector<std::uint32_t> online;
    // At most 16 online displays are asked for. If the query fails or none is built in, the main
    // display is used; with displays 5 and 1 online and 1 built in, 1 is chosen.
    if (platform::Displays::onlineDisplayList(16, online) != platform::Displays::kSuccess) {
        return main;
    }
    for (const std::uint32_t display : online) {
        if (platform::Displays::isBuiltin(display)) {
            return display;
        }
    }
    return main;
}

std::expected<std::uint32_t, DisplayPowerError>
DisplayServicesDimmer::changeableDisplay(const Symbols& symbols) {
    const std::uint32_t display = builtInDisplay();
    // Checked on every read and write, because the display is looked up afresh each time.
    if (!symbols.canChange(display)) {
        return failure(QStringLiteral("display ") + QString::number(display) +
                       QStringLiteral(" cannot change brightness"));
    }
    return display;
}

std::expected<float, DisplayPowerError> DisplayServicesDimmer::readBrightness() {
    const auto found = symbols();
    if (!found) {
        return std::unexpected(found.error());
    }
    const auto display = changeableDisplay(*found);
    if (!display) {
        return std::unexpected(display.error());
    }
    float brightness = 0;
    if (const std::int32_t status = found->get(*display, &brightness); status != 0) {
        return failure(QStringLiteral("DisplayServicesGetBrightness failed (") +
                       QString::number(status) + u')');
    }
    return brightness;
}

std::expected<void, DisplayPowerError> DisplayServicesDimmer::setBrightness(float level) {
    const auto found = symbols();
    if (!found) {
        return std::unexpected(found.error());
    }
    const auto display = changeableDisplay(*found);
    if (!display) {
        return std::unexpected(display.error());
    }
    // The level is clamped before the call, so the library only gets values from 0 to 1.
    if (const std::int32_t status = found->set(*display, DisplayPower::clampedLevel(level));
        status != 0) {
        return failure(QStringLiteral("DisplayServicesSetBrightness failed (") +
                       QString::number(status) + u')');
    }
    return {};
}

std::expected<void, DisplayPowerError> DisplayServicesDimmer::requestSleep() {
    // Needs neither the resolved functions nor the version check, but the wrangler must exist
    // before idle is requested.
    if (!platform::DisplayWrangler::exists()) {
        return failure(QStringLiteral("IODisplayWrangler not found"));
    }
    if (const std::int32_t result = platform::DisplayWrangler::requestIdle(); result != 0) {
        return failure(QStringLiteral("IORequestIdle refused (") + QString::number(result) + u')');
    }
    return {};
}

void DisplayServicesDimmer::wake() {
    // A failed declaration is logged and otherwise dropped; the caller is not told.
    if (const std::int32_t result =
            platform::DisplayWrangler::declareUserActivity("Wyndlark lid open");
        result != 0) {
        Log::error(QStringLiteral("display wake failed: IOPMAssertionDeclareUserActivity "
                                  "returned ") +
                   QString::number(result));
    }
}

bool DisplayServicesDimmer::isAsleep() {
    // Asks about the display builtInDisplay picks, which is the main display when none is built
    // in.
    return platform::Displays::isAsleep(builtInDisplay());
}

std::optional<QString> DisplayServicesDimmer::refusal() {
    // Triggers the resolution if nothing has yet, and returns the stored error's message.
    const auto found = symbols();
    if (found) {
        return std::nullopt;
    }
    return found.error().what;
}

} // namespace wyndlark
