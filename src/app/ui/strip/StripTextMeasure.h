#pragma once

#include "app/ui/strip/StripLayout.h"

#include <QString>
#include <functional>
#include <optional>

namespace wyndlark::ui {

// The widths the strip's layout reads, each text measured once for as long as it is shown:
// shaping text is most of what a countdown tick would cost, and a tick changes the digits alone.
// The placeholders are measured once per font, the error once per message, the countdown once
// per text. Main thread only.
class StripTextMeasure {
public:
    // The font a text is drawn in: the boxes' (in the weight of typed digits), the error
    // label's, the countdown's.
    enum class Face { box, error, countdown };
    using Measure = std::function<double(Face, const QString&)>;

    explicit StripTextMeasure(Measure measure);

    [[nodiscard]] const StripTextWidths& widths(const QString& error, const QString& countdown);
    // The fonts changed: every text is measured again.
    void forget();

private:
    struct Measured {
        std::optional<QString> text;
        double width = 0;
    };

    double width(Face face, const QString& text, Measured& measured);

    Measure m_measure;
    bool m_placeholdersMeasured = false;
    Measured m_error;
    Measured m_countdown;
    StripTextWidths m_widths;
};

} // namespace wyndlark::ui
