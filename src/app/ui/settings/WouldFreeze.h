#pragma once

#include "app/process/RunningApp.h"
#include "app/state/Config.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace wyndlark::ui {

// What "freeze every other app" would stop now, as the lid-close section shows it. Pure.
class WouldFreeze {
public:
    WouldFreeze() = delete;

    // The names of the applications the freeze would stop beyond the freeze list, in the
    // planner's order; none while the freeze of every other app is off.
    [[nodiscard]] static QStringList
    names(const Config& config, const std::vector<RunningApp>& running, const QString& ownId);
    // The line: "Would freeze now: " and what it would stop.
    [[nodiscard]] static QString text(bool freezeAllApps, const QStringList& names);
};

} // namespace wyndlark::ui
