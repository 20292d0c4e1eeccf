/*
 * Caches the strip's text widths and calls the injected measure function only when a text differs
 * from the one last measured for its face. widths() measures the placeholders on its first call
 * after construction or forget(), then the error and the countdown. forget() clears every cache,
 * so the next widths() measures everything again.
 */
#include "app/ui/strip/StripTextMeasure.h"

#include "app/ui/components/DurationInput.h"

namespace wyndlark::ui {

StripTextMeasure::StripTextMeasure(Measure measure)
    : m_measure(std::move(measure)) {}

const StripTextWidths& StripTextMeasure::widths(const QString& error, const QString& countdown) {
    if (!m_placeholdersMeasured) {
        // A box is as wide as its placeholder in the weight of typed digits, typed or not.
        for (const auto field : DurationInput::allFields) {
            m_widths.placeholders[static_cast<std::size_t>(field)] =
                m_measure(Face::box, DurationInput::placeholder(field));
        }
        m_placeholdersMeasured = true;
    }
    m_widths.error = width(Face::error, error, m_error);
    // A tick that changes only digits, in a font whose digits are all one width, keeps the last
    // width. It updates the remembered text so the next comparison starts from it.
    if (m_countdown.text && *m_countdown.text != countdown &&
        sameWidthDigits(*m_countdown.text, countdown)) {
        m_countdown.text = countdown;
    } else {
        m_widths.countdown = width(Face::countdown, countdown, m_countdown);
    }
    return m_widths;
}

void StripTextMeasure::forget() {
    m_placeholdersMeasured = false;
    m_error = {};
    m_countdown = {};
    m_evenDigits.reset();
}

double StripTextMeasure::width(Face face, const QString& text, Measured& measured) {
    if (measured.text != text) {
        measured.text = text;
        // An empty text is 0 wide and never reaches the measure function.
        measured.width = text.isEmpty() ? 0 : m_measure(face, text);
    }
    return measured.width;
}

bool StripTextMeasure::sameWidthDigits(const QString& before, const QString& text) {
    // A length change, or any change to a non-digit character (for example "1:05" to "1 05"),
    // forces a full measure.
    if (before.size() != text.size()) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (before[i] != text[i] && !(before[i].isDigit() && text[i].isDigit())) {
            return false;
        }
    }
    // Whether the digits are all one width is decided once, comparing '1' to '9' against '0', and
    // kept until forget().
    if (!m_evenDigits) {
        const double zero = m_measure(Face::countdown, QStringLiteral("0"));
        m_evenDigits = true;
        for (char digit = '1'; digit <= '9'; ++digit) {
            if (m_measure(Face::countdown, QString(QLatin1Char(digit))) != zero) {
                m_evenDigits = false;
            }
        }
    }
    return *m_evenDigits;
}

} // namespace wyndlark::ui
