/*
 * Records how long the user has been idle as the time of the last input event, in the event
 * source's state document; being active is the absence of that document, which describe reads back
 * through EventSourceState::lastEventAt.
 */
#include "platform/machine/InputDevices.h"

#include "platform/EventSourceState.h"
#include "platform/SimState.h"
#include "runtime/Text.h"

namespace wyndlark::platform {

namespace {

SimState inputState(const QString& root) {
    return SimState(QString::fromLatin1(EventSourceState::kConcern), root);
}

} // namespace

std::expected<void, QString> InputDevices::setIdle(const QString& root, runtime::Seconds idle,
                                                   runtime::WallTime now) {
    // Stores `now` minus `idle`; at 1000 s since 1970 with 300 s idle, lastEventAt becomes 700.
    return inputState(root).write(
        QString::fromLatin1(EventSourceState::kDocument),
        QJsonObject{{QStringLiteral("lastEventAt"), runtime::secondsSince1970(now - idle)}});
}

std::expected<void, QString> InputDevices::setActive(const QString& root) {
    // With no document, lastEventAt gives no time, which describe reports as active.
    return inputState(root).remove(QString::fromLatin1(EventSourceState::kDocument));
}

std::expected<QString, QString> InputDevices::describe(const QString& root) {
    const auto last = EventSourceState::lastEventAt(root);
    if (!last) {
        return std::unexpected(last.error());
    }
    return *last ? QStringLiteral("input idle since ") + text::iso8601(**last)
                 : QStringLiteral("input active");
}

} // namespace wyndlark::platform
