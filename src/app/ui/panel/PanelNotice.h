#pragma once

#include "app/apps/BrowserStatus.h"
#include "app/state/SavedAudioOutput.h"
#include "runtime/OneOf.h"

#include <QString>
#include <optional>

namespace wyndlark::ui {

// One notice of the panel: what it says and, optionally, the button that acts on it. The island
// shows only the text.
struct PanelNotice {
    // Quit the browser and open it again without throttling.
    struct RelaunchBrowser {
        ThrottledBrowser browser;
        bool operator==(const RelaunchBrowser&) const = default;
    };
    // Stop waiting to restore that output's volume.
    struct StopWaiting {
        SavedAudioOutput output;
        bool operator==(const StopWaiting&) const = default;
    };
    // Grant the Location permission that Wi-Fi names need.
    struct AllowLocation {
        bool operator==(const AllowLocation&) const = default;
    };
    class Action : public runtime::OneOf<RelaunchBrowser, StopWaiting, AllowLocation> {
    public:
        using OneOf::OneOf;
    };

    // The text followed directly by the action's title; not unique.
    QString id;
    QString text;
    std::optional<QString> actionTitle;
    std::optional<Action> action;

    bool operator==(const PanelNotice&) const = default;
};

} // namespace wyndlark::ui
