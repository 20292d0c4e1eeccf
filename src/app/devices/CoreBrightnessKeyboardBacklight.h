#pragma once

#include "app/devices/KeyboardBacklighting.h"
#include "app/devices/KeyboardClientClass.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace wyndlark {

// The live KeyboardBacklighting, through the private keyboard client class of CoreBrightness. The
// class is loaded and checked against the measured method encodings once, at the first use that
// needs it; the outcome (one shared instance, or why not) is kept for the life of the object and a
// refusal is logged once. Safe to share between threads.
class CoreBrightnessKeyboardBacklight final : public KeyboardBacklighting {
public:
    using LoadClass =
        std::function<std::expected<std::shared_ptr<KeyboardClientClass>, DisplayPowerError>()>;

    // `loadClass` finds the class (loadLiveClass unless a test gives another). Opens nothing.
    explicit CoreBrightnessKeyboardBacklight(LoadClass loadClass = &loadLiveClass);

    // Opens CoreBrightness and looks the class up by name.
    [[nodiscard]] static std::expected<std::shared_ptr<KeyboardClientClass>, DisplayPowerError>
    loadLiveClass();

    [[nodiscard]] std::expected<std::optional<float>, DisplayPowerError> readBrightness() override;
    [[nodiscard]] std::expected<void, DisplayPowerError> setBrightness(float level) override;
    [[nodiscard]] bool isSuppressedOrDimmed() override;
    [[nodiscard]] std::optional<QString> refusal() override;

private:
    using Client = std::shared_ptr<KeyboardBrightnessClientBridge>;
    using Resolution = std::expected<Client, DisplayPowerError>;

    [[nodiscard]] Resolution resolve() const;
    [[nodiscard]] Resolution client();
    // The built-in keyboards' ids, looked up afresh at every use.
    [[nodiscard]] static std::vector<std::uint64_t>
    builtInKeyboards(KeyboardBrightnessClientBridge& client);

    const LoadClass m_loadClass;
    std::mutex m_lock;
    std::optional<Resolution> m_resolved; // guarded by m_lock
};

} // namespace wyndlark
