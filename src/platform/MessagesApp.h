#pragma once

#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

namespace wyndlark::platform {

// The simulated machine's Messages app, kept in <root>/sim/messages.json: whether it is installed
// and running, its iMessage account, who it can reach, and what the user answered about letting
// other applications control it. The osascript stand-in runs scripts against it, the Automation
// permission stand-in reads it, and every message it accepted is one JSON line of
// <root>/sim/messages-sent.jsonl.
struct MessagesApp {
    enum class Automation { granted, denied, notDetermined };

    bool installed = true;
    bool running = true;
    // Seconds a launch takes before Messages answers.
    double launchDelay = 0;
    bool iMessageAccount = true;
    // The handles reachable as iMessage participants; absent: every handle.
    std::optional<QStringList> participants;
    Automation automation = Automation::granted;
    // What the user answers when asked to let an application control Messages: true allows.
    bool promptAllows = true;

    struct Sent {
        QString participant;
        QString text;
        friend bool operator==(const Sent&, const Sent&) = default;
    };

    [[nodiscard]] static QString file(const QString& root);
    [[nodiscard]] static QString sentFile(const QString& root);
    // The stored state; the defaults above when none is stored. Fails with a text for people when
    // it cannot be read.
    [[nodiscard]] static std::expected<MessagesApp, QString> read(const QString& root);
    // Reads, changes and stores the state under the machine's lock. Fails with a text for people
    // when it could not be read or stored.
    [[nodiscard]] static std::expected<void, QString>
    update(const QString& root, const std::function<void(MessagesApp&)>& change);
    // Appends one accepted message in a single write.
    static bool recordSent(const QString& root, const Sent& sent);
    // Fails with a text for people when the record cannot be read.
    [[nodiscard]] static std::expected<std::vector<Sent>, QString> sent(const QString& root);
};

} // namespace wyndlark::platform
