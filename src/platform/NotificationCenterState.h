#pragma once

#include "platform/SimState.h"

#include <QString>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

namespace wyndlark::platform {

// The simulated machine's notification centre for the application, in
// <root>/sim/notifications/center.json: the authorization status as the framework numbers it
// (0 not determined, 1 denied, 2 authorized, 3 provisional, 4 ephemeral; another number is passed
// on as it is), what the user answers a permission request, whether answers are held back until
// released, and a failure that every added notification meets. Every request the application
// makes is one JSON line of <root>/sim/notifications/log.jsonl. Any thread.
struct NotificationCenterState {
    static constexpr const char* kConcern = "notifications";
    static constexpr const char* kDocument = "center.json";
    static constexpr const char* kLog = "log.jsonl";

    enum class Answer { grant, deny, error };

    std::int64_t status = 0;
    // What the user answers while the status is not determined; an error answers every request.
    Answer answer = Answer::grant;
    QString answerError;
    // Permission requests wait for their answer until this is cleared.
    bool held = false;
    // Adding a notification fails with this text.
    std::optional<QString> addFailure;

    [[nodiscard]] static SimState store(const QString& root);
    // The stored state; the defaults above when none is stored. Fails with a text for people when
    // the state cannot be read.
    [[nodiscard]] static std::expected<NotificationCenterState, QString> read(const QString& root);
    // Reads, changes and stores the state under the document's lock. False when not stored.
    [[nodiscard]] static bool update(const QString& root,
                                     const std::function<void(NotificationCenterState&)>& change);
};

} // namespace wyndlark::platform
