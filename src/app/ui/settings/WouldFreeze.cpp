/*
 * Turns the freeze planner's automatic candidates into a list of their names, and those names into
 * the single line the lid-close section shows.
 */
#include "app/ui/settings/WouldFreeze.h"

#include "app/lid/FreezePlanner.h"

namespace wyndlark::ui {

QStringList WouldFreeze::names(const Config& config, const std::vector<RunningApp>& running,
                               const QString& ownId) {
    QStringList names;
    for (const RunningApp& app : FreezePlanner::automaticCandidates(config, running, ownId)) {
        names << app.name;
    }
    return names;
}

QString WouldFreeze::text(bool freezeAllApps, const QStringList& names) {
    // With the freeze of every other app off, the line names nothing, whatever the list holds.
    if (!freezeAllApps) {
        return QStringLiteral("Would freeze now: the list above only");
    }
    if (names.isEmpty()) {
        return QStringLiteral("Would freeze now: nothing else");
    }
    return QStringLiteral("Would freeze now: ") + names.join(QStringLiteral(", "));
}

} // namespace wyndlark::ui
