#pragma once

#include "app/ui/island/PeekInputs.h"
#include "app/ui/orb/OrbPhase.h"

#include <QLocale>
#include <QString>
#include <optional>

namespace wyndlark::ui {

// What the peek card says at one moment: the band beside the notch, the headline and subline,
// the element on the right and the smart line under them. Recomputed at every redraw.
struct PeekLines {
    enum class State { idle, starting, active };

    struct SmartLine {
        QString text;
        bool warning = false;
        friend bool operator==(const SmartLine&, const SmartLine&) = default;
    };

    State state = State::idle;
    OrbPhase orb = OrbPhase::idle;
    QString band;
    // The countdown (followed by "left") while active; otherwise a title.
    QString headline;
    bool headlineIsCountdown = false;
    QString subline;
    // The progress ring's fraction, while active with a session.
    std::optional<double> ringFraction;
    // The default duration's capsule, while idle.
    std::optional<QString> capsule;
    std::optional<SmartLine> smartLine;

    [[nodiscard]] static PeekLines at(const PeekInputs& inputs, runtime::WallTime now,
                                      const QLocale& locale);
    // What is left of the session, from 1 at its start to 0 at its end; 0 for no length.
    [[nodiscard]] static double ringFractionAt(const PeekInputs::SessionTimes& session,
                                               runtime::WallTime now);
};

} // namespace wyndlark::ui
