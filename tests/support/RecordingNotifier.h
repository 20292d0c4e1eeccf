#pragma once

#include "app/session/Notifying.h"

#include <QString>
#include <functional>
#include <vector>

namespace wyndlark::testkit {

// Records every notification instead of showing it. `during` runs inside every post.
class RecordingNotifier final : public Notifying {
public:
    struct Posted {
        QString title;
        QString body;
        bool operator==(const Posted&) const = default;
    };

    std::vector<Posted> posted;
    std::function<void()> during;

    void post(const QString& title, const QString& body) override {
        if (during) {
            during();
        }
        posted.push_back({title, body});
    }

    // The notifications with this title.
    [[nodiscard]] std::vector<Posted> titled(const QString& title) const {
        std::vector<Posted> found;
        for (const Posted& notification : posted) {
            if (notification.title == title) {
                found.push_back(notification);
            }
        }
        return found;
    }
};

} // namespace wyndlark::testkit
