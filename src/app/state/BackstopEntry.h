#pragma once

#include "app/state/FrozenProcess.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>
#include <vector>

namespace wyndlark {

// An entry of the recovery journal that the backstop agent's script is told about: system sleep,
// Low Power Mode and stopped processes, which it can put back, and Docker Desktop and App Nap
// settings, which it names as left for the application. Audio and brightness are the
// application's alone to restore and are never among them.
struct BackstopEntry {
    struct Sleep {
        bool operator==(const Sleep&) const = default;
    };
    struct LowPower {
        bool operator==(const LowPower&) const = default;
    };
    struct Frozen {
        FrozenProcess process;
        bool operator==(const Frozen&) const = default;
    };
    struct Docker {
        bool operator==(const Docker&) const = default;
    };
    struct AppNap {
        QString bundleId;
        bool operator==(const AppNap&) const = default;
    };

    std::variant<Sleep, LowPower, Frozen, Docker, AppNap> value;

    bool operator==(const BackstopEntry&) const = default;

    // The state tool's line for it: "sleep", "lowpower", "frozen <FrozenProcess line>" (or
    // "frozen <pid>" for a process that cannot be proven, which the script never resumes),
    // "docker", "appnap <bundle id>".
    [[nodiscard]] QString line() const;
    // Entries given back to the state tool's clear, each as the words of its line: "sleep",
    // "lowpower", "docker", "appnap" and a bundle id, "frozen" and the four fields of a
    // FrozenProcess line. Absent when any word is out of place.
    [[nodiscard]] static std::optional<std::vector<BackstopEntry>>
    fromArguments(const QStringList& words);
};

} // namespace wyndlark
