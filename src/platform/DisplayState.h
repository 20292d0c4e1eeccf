#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

namespace wyndlark::platform {

struct DisplayRecord {
    std::uint32_t id = 0;
    bool builtIn = false;
    bool canChangeBrightness = true;
    float brightness = 0.8f;
    bool asleep = false;

    bool operator==(const DisplayRecord&) const = default;
};

// The simulated machine's displays, kept in <root>/sim/display/displays.json, with the failures a
// test injects into the calls that reach them. A machine that never wrote it has one built-in
// display, id 1, lit and awake.
struct DisplayState {
    static constexpr const char* kConcern = "display";
    static constexpr const char* kDocument = "displays.json";

    struct Faults {
        std::int32_t listingError = 0;       // the online display list fails with it
        bool wranglerMissing = false;        // no display wrangler in the registry
        std::int32_t requestIdleResult = 0;  // setting "IORequestIdle" gives it
        std::int32_t userActivityResult = 0; // declaring user activity gives it
        std::int32_t getBrightnessStatus = 0;
        std::int32_t setBrightnessStatus = 0;

        bool operator==(const Faults&) const = default;
    };

    std::uint32_t mainDisplay = 1;
    std::vector<DisplayRecord> displays;
    Faults faults;

    [[nodiscard]] static DisplayState fresh();
    [[nodiscard]] static DisplayState fromJson(const QJsonObject& document);
    [[nodiscard]] QJsonObject toJson() const;
    // `root` is the platform root (platform::root() by default). The fresh state when none is
    // stored; fails with a text for people when the stored one cannot be read.
    [[nodiscard]] static std::expected<DisplayState, QString> read(const QString& root = {});
    // Reads, edits and writes the state under its lock; fails with a text for people when it
    // could not be read or stored.
    [[nodiscard]] static std::expected<void, QString>
    update(const QString& root, const std::function<void(DisplayState&)>& change);

    [[nodiscard]] DisplayRecord* display(std::uint32_t id);
    [[nodiscard]] const DisplayRecord* display(std::uint32_t id) const;
};

} // namespace wyndlark::platform
