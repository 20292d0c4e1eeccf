/*
 * Translates the notification centre's simulated state to and from one JSON object in its SimState
 * concern. decode starts from the struct's defaults and replaces only fields whose keys hold
 * usable values; encode writes answerError and addFailure only when they apply. update runs the
 * caller's change between decode and encode inside SimState's update.
 */
#include "platform/NotificationCenterState.h"

#include <QJsonObject>

namespace wyndlark::platform {

namespace {

const QString kStatus = QStringLiteral("status");
const QString kAnswer = QStringLiteral("answer");
const QString kAnswerError = QStringLiteral("answerError");
const QString kHeld = QStringLiteral("held");
const QString kAddFailure = QStringLiteral("addFailure");

// grant breaks to the shared return, which also covers any value outside the three enumerators.
QString answerName(NotificationCenterState::Answer answer) {
    switch (answer) {
    case NotificationCenterState::Answer::deny:
        return QStringLiteral("deny");
    case NotificationCenterState::Answer::error:
        return QStringLiteral("error");
    case NotificationCenterState::Answer::grant:
        break;
    }
    return QStringLiteral("grant");
}

NotificationCenterState decode(const QJsonObject& object) {
    NotificationCenterState state;
    // toInteger gets the default, so a missing or non-integral status keeps the value the struct
    // declares.
    state.status = object.value(kStatus).toInteger(state.status);
    const QString answer = object.value(kAnswer).toString();
    // Any other text, including a missing one, leaves answer at its default.
    if (answer == u"deny") {
        state.answer = NotificationCenterState::Answer::deny;
    } else if (answer == u"error") {
        state.answer = NotificationCenterState::Answer::error;
    }
    state.answerError = object.value(kAnswerError).toString();
    state.held = object.value(kHeld).toBool(false);
    // Only a string sets addFailure; any other value leaves it absent.
    if (const QJsonValue failure = object.value(kAddFailure); failure.isString()) {
        state.addFailure = failure.toString();
    }
    return state;
}

QJsonObject encode(const NotificationCenterState& state) {
    QJsonObject object{
        {kStatus, static_cast<qint64>(state.status)},
        {kAnswer, answerName(state.answer)},
        {kHeld, state.held},
    };
    // answerError is written only with the error answer, so a text set alongside another answer
    // reads back empty after a round trip.
    if (state.answer == NotificationCenterState::Answer::error) {
        object.insert(kAnswerError, state.answerError);
    }
    if (state.addFailure) {
        object.insert(kAddFailure, *state.addFailure);
    }
    return object;
}

} // namespace

SimState NotificationCenterState::store(const QString& root) {
    return SimState(QString::fromLatin1(kConcern), root);
}

std::expected<NotificationCenterState, QString> NotificationCenterState::read(const QString& root) {
    const auto stored = store(root).read(QString::fromLatin1(kDocument));
    if (!stored) {
        return std::unexpected(stored.error());
    }
    return decode(stored->value_or(QJsonObject()));
}

bool NotificationCenterState::update(const QString& root,
                                     const std::function<void(NotificationCenterState&)>& change) {
    return store(root)
        .update(QString::fromLatin1(kDocument),
                [&](QJsonObject& document) {
                    NotificationCenterState state = decode(document);
                    change(state);
                    document = encode(state);
                    return true;
                })
        .has_value();
}

} // namespace wyndlark::platform
