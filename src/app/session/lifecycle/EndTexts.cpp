/*
 * Builds the notification text shown when a session ends, picked from the EndReason, plus the
 * sentences about outputs still muted and about the audio retry. Every body but one ends with
 * kBackToNormal: the backstop's body, when no outputs are waiting, says instead that everything
 * has been undone. The muted sentence takes the singular or plural form from the number of
 * outputs.
 */
#include "app/session/lifecycle/EndTexts.h"

#include "runtime/Text.h"

#include <algorithm>

namespace wyndlark {

namespace {

const QString kBackToNormal = QStringLiteral(" Sleep is back to normal.");

} // namespace

QString EndTexts::endTitle(EndReason reason, bool hadSession) {
    if (reason == EndReason::startFailed) {
        return QStringLiteral("Session not started");
    }
    if (reason == EndReason::backstop) {
        return QStringLiteral("Sleep restored");
    }
    return hadSession ? QStringLiteral("Session ended") : QStringLiteral("Session restored");
}

QString EndTexts::endBody(EndReason reason, bool outputsWaiting, const Config& config) {
    // The floor is printed as configured: an endFloor of 20 gives "Battery fell below 20%."
    // followed by the back-to-normal sentence.
    const QString floor = QString::number(config.endFloor);
    switch (reason) {
    case EndReason::timer:
        return QStringLiteral("Time is up.") + kBackToNormal;
    case EndReason::user:
        return QStringLiteral("Ended by you.") + kBackToNormal;
    case EndReason::quit:
        return QStringLiteral("Wyndlark quit.") + kBackToNormal;
    case EndReason::batteryFloor:
        return QStringLiteral("Battery fell below ") + floor + QStringLiteral("%.") + kBackToNormal;
    case EndReason::batteryUnreadable:
        return QStringLiteral("The battery level could not be read twice in a row, so the ") +
               floor + QStringLiteral("% floor could not be applied.") + kBackToNormal;
    case EndReason::thermalCritical:
        return QStringLiteral("Thermal state is critical.") + kBackToNormal;
    case EndReason::agentsIdle: {
        // The idle time is shown clamped to 5–120 minutes: a configured 3 reads as "5 min" and a
        // configured 200 as "120 min".
        const qint64 minutes = std::clamp<qint64>(config.agentIdleMinutes, 5, 120);
        return QStringLiteral(
                   "Agent mode ended the session: Claude Code and Codex were idle for ") +
               QString::number(minutes) + QStringLiteral(" min.") + kBackToNormal;
    }
    case EndReason::backstop:
        // With outputs still waiting, the body does not claim that everything was undone, since
        // the still-muted sentence that follows says otherwise.
        return outputsWaiting
                   ? QStringLiteral("A previous session left changes behind.") + kBackToNormal
                   : QStringLiteral("A previous session left changes behind; everything has been "
                                    "undone.");
    case EndReason::recoveryUnavailable:
        return QStringLiteral("Wyndlark could not arm its recovery agent for the session found on "
                              "disk, so it ended the session.") +
               kBackToNormal;
    case EndReason::startFailed:
        return QStringLiteral("Wyndlark could not disable sleep, so no session was started.") +
               kBackToNormal;
    }
    // Reached only for a value outside the listed cases; trimmed() drops the sentence's leading
    // space.
    return kBackToNormal.trimmed();
}

QString EndTexts::stillMutedSentence(const std::vector<SavedAudioOutput>& waiting) {
    QStringList names;
    for (const SavedAudioOutput& output : waiting) {
        // An output without a name is shown by its device UID.
        names << output.name.value_or(output.deviceUID);
    }
    // One name takes the singular sentence. With more, the last is split off: names A, B and C
    // give "A, B and C", and two names give "A and B".
    if (names.size() == 1) {
        return names.front() +
               QStringLiteral(" was not connected, so it is still muted. Wyndlark restores its "
                              "volume when it reconnects while Wyndlark is running, or at the "
                              "next launch.");
    }
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last +
           QStringLiteral(" were not connected, so they are still muted. Wyndlark restores each "
                          "one's volume when it reconnects while Wyndlark is running, or at the "
                          "next launch.");
}

QString EndTexts::audioRetrySentence(runtime::Seconds delay) {
    return QStringLiteral("The recovery agent cannot restore output volume. Wyndlark tries again "
                          "in ") +
           text::truncated(delay.count()) +
           QStringLiteral(" s while it runs, and at its next launch.");
}

} // namespace wyndlark
