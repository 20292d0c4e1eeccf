#pragma once

#include "runtime/Clock.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace wyndlark::ui {

class PanelSource;

// What the peek reads of the panel's source at one redraw, in plain values.
struct PeekInputs {
    // The running session's times, absent without one.
    struct SessionTimes {
        runtime::WallTime startedAt;
        runtime::WallTime endsAt;
    };

    std::optional<SessionTimes> session;
    bool isStarting = false;
    bool isActive = false;
    QString countdownText;
    std::optional<int> batteryPercent;
    bool isCharging = false;
    std::optional<QString> wifiSSID;
    // The Location permission's raw authorisation status; absent without a permission object.
    std::optional<int> locationStatus;
    // The notices' texts, most important first.
    QStringList notices;
    QStringList details;
    // The default duration as the panel's presets label it.
    QString defaultPresetLabel;

    // What `source` holds now, its default duration labelled for `locale`.
    [[nodiscard]] static PeekInputs read(const PanelSource& source, const QLocale& locale);
};

} // namespace wyndlark::ui
