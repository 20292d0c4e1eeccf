#pragma once

#include "app/apps/AppNapPreferencing.h"

#include <QMap>
#include <functional>
#include <optional>
#include <vector>

namespace wyndlark::testkit {

// Per-app App Nap preferences kept in memory (an app missing from the map has none). Records every
// write and fails the apps named in the failure sets. `during` runs inside every call.
class FakeAppNap final : public AppNapPreferencing {
public:
    struct Write {
        std::optional<bool> value;
        QString bundleId;
        bool operator==(const Write&) const = default;
    };

    QMap<QString, bool> preferences;
    QStringList unreadable;
    QStringList unwritable;
    std::function<void()> during;

    std::vector<Write> writes;

    std::expected<std::optional<bool>, AppNapError>
    readSleepDisabled(const QString& bundleId) override {
        act();
        if (unreadable.contains(bundleId)) {
            return std::unexpected(AppNapError{bundleId, QStringLiteral("is not a boolean; left "
                                                                        "alone")});
        }
        if (!preferences.contains(bundleId)) {
            return std::optional<bool>();
        }
        return std::optional<bool>(preferences.value(bundleId));
    }
    std::expected<void, AppNapError> writeSleepDisabled(std::optional<bool> value,
                                                        const QString& bundleId) override {
        act();
        writes.push_back({value, bundleId});
        if (unwritable.contains(bundleId)) {
            return std::unexpected(AppNapError{bundleId, QStringLiteral("could not be written")});
        }
        if (value) {
            preferences.insert(bundleId, *value);
        } else {
            preferences.remove(bundleId);
        }
        return {};
    }

private:
    void act() {
        if (during) {
            during();
        }
    }
};

} // namespace wyndlark::testkit
