#pragma once

#include "app/ui/strip/StripLayout.h"

#include <QString>
#include <functional>
#include <optional>

namespace wyndlark::ui {

// The widths the strip's layout reads, each text measured once for as long as it is shown:
// shaping text is most of what a countdown tick would cost, and a tick changes the digits alone.
// The placeholders are measured once per font, the error once per message, the countdown once
// per text, and not at all when only its digits changed in a font whose digits are all as wide.
// Main thread only.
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
    // Whether `text` differs from `before` only in which digits it shows, in a font where every
    // digit is as wide as any other: then it is as wide as `before`.
    [[nodiscard]] bool sameWidthDigits(const QString& before, const QString& text);

    Measure m_measure;
    bool m_placeholdersMeasured = false;
    Measured m_error;
    Measured m_countdown;
    // Whether the countdown's font gives every digit one width, once asked.
    std::optional<bool> m_evenDigits;
    StripTextWidths m_widths;
};

} // namespace wyndlark::ui
