#pragma once

#include <QString>

namespace wyndlark::ui {

// What the user is asked before a throttled browser is quit and opened again.
struct RelaunchPrompt {
    // The texts for the browser with this display name.
    explicit RelaunchPrompt(const QString& browser);

    QString title;
    QString message;

    // Asks in a modal warning box, the application brought to the front first; true when the user
    // chose to quit and relaunch. Blocks until answered.
    [[nodiscard]] static bool askBeforeRelaunch(const QString& browser);
};

} // namespace wyndlark::ui
