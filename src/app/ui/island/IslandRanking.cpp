/*
 * Orders island activities by priority, then start time, then key, and derives a role and a bubble
 * slot from that order. ranked drops dead activities and repeated keys before a stable sort; role
 * only asks whether any live other with a different key outranks me; bubbleSlot ranks me among the
 * others and maps places 1 to 3 to slots 0 to 2.
 */
#include "app/ui/island/IslandRanking.h"

#include <QSet>
#include <algorithm>

namespace wyndlark::ui {

bool IslandRanking::outranks(const IslandActivity& a, const IslandActivity& b) {
    if (a.priority != b.priority) {
        return a.priority > b.priority;
    }
    if (a.startedAt != b.startedAt) {
        return a.startedAt > b.startedAt;
    }
    // Equal keys give false both ways, so the comparison stays a strict ordering for the sort.
    return a.key() < b.key();
}

std::vector<IslandActivity> IslandRanking::ranked(std::span<const IslandActivity> list) {
    std::vector<IslandActivity> alive;
    // Remembers keys already taken so only the first activity of each key is kept.
    QSet<QString> seen;
    for (const IslandActivity& activity : list) {
        if (!activity.alive) {
            continue;
        }
        const QString key = activity.key();
        if (seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        alive.push_back(activity);
    }
    std::stable_sort(alive.begin(), alive.end(), &IslandRanking::outranks);
    return alive;
}

IslandRole IslandRanking::role(const IslandActivity& me, std::span<const IslandActivity> among) {
    if (!me.alive) {
        return IslandRole::inactive;
    }
    const QString myKey = me.key();
    // Entries with my key are skipped, so a stale copy of me never makes me a follower.
    const bool outranked = std::ranges::any_of(among, [&](const IslandActivity& other) {
        return other.alive && other.key() != myKey && outranks(other, me);
    });
    return outranked ? IslandRole::follower : IslandRole::leader;
}

std::optional<int> IslandRanking::bubbleSlot(const IslandActivity& me,
                                             std::span<const IslandActivity> among) {
    if (!me.alive) {
        return std::nullopt;
    }
    const QString myKey = me.key();
    std::vector<IslandActivity> candidates{me};
    std::ranges::copy_if(among, std::back_inserter(candidates),
                         [&](const IslandActivity& other) { return other.key() != myKey; });
    const std::vector<IslandActivity> order = ranked(candidates);
    const auto mine = std::ranges::find_if(
        order, [&](const IslandActivity& activity) { return activity.key() == myKey; });
    const auto place = static_cast<int>(mine - order.begin());
    if (place < 1 || place > kBubbleSlots) {
        return std::nullopt;
    }
    return place - 1;
}

} // namespace wyndlark::ui
