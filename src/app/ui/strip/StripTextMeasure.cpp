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
    m_widths.countdown = width(Face::countdown, countdown, m_countdown);
    return m_widths;
}

void StripTextMeasure::forget() {
    m_placeholdersMeasured = false;
    m_error = {};
    m_countdown = {};
}

double StripTextMeasure::width(Face face, const QString& text, Measured& measured) {
    if (measured.text != text) {
        measured.text = text;
        measured.width = text.isEmpty() ? 0 : m_measure(face, text);
    }
    return measured.width;
}

} // namespace wyndlark::ui
