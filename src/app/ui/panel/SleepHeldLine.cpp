#include "app/ui/panel/SleepHeldLine.h"

#include <QCoreApplication>

namespace wyndlark::ui {

std::optional<SleepHeldLine::Line> SleepHeldLine::line(bool sessionActive, bool sleepHeld) {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("SleepHeldLine", text);
    };
    if (sessionActive) {
        // The journal is what we wrote, not what the machine does now: held is only what we
        // believe.
        return sleepHeld
                   ? Line{tr("Sleep held per journal, not verified live"), false}
                   : Line{tr("Sleep is not held: this session is not keeping the Mac awake"), true};
    }
    if (sleepHeld) {
        return Line{tr("Sleep still held with no session"), true};
    }
    return std::nullopt;
}

} // namespace wyndlark::ui
