/*
 * Reads the simulated machine's last input time from the input concern's document through
 * SimState, and turns it into seconds of idleness.
 */
#include "platform/EventSourceState.h"

#include "platform/PlatformRoot.h"
#include "platform/SimState.h"

#include <algorithm>

namespace wyndlark::platform {

std::expected<std::optional<runtime::WallTime>, QString>
EventSourceState::lastEventAt(const QString& root) {
    // An empty root means platform::root().
    const SimState state(QString::fromLatin1(kConcern), root.isEmpty() ? platform::root() : root);
    const auto document = state.read(QString::fromLatin1(kDocument));
    if (!document) {
        return std::unexpected(document.error());
    }
    // A missing document, or a value that is not a number, means the user is present now.
    const QJsonValue at =
        *document ? (*document)->value(QStringLiteral("lastEventAt")) : QJsonValue();
    if (!at.isDouble()) {
        return std::optional<runtime::WallTime>();
    }
    return std::optional<runtime::WallTime>(runtime::wallTime(at.toDouble()));
}

runtime::Seconds EventSourceState::secondsSinceLastEvent(runtime::WallTime now,
                                                         const QString& root) {
    const auto last = lastEventAt(root);
    // A read failure or no stored time both count as 0 seconds.
    if (!last || !*last) {
        return runtime::Seconds(0);
    }
    // A stored time after `now` is clamped: a last event at 100 with now at 90 gives max(0, -10),
    // which is 0.
    return std::max(runtime::Seconds(0), now - **last);
}

} // namespace wyndlark::platform
