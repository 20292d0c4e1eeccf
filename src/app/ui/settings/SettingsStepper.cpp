/*
 * Shows an integer setting as a title, a formatted value and minus and plus buttons. The buttons
 * never change the shown value: each emits stepped with the clamped neighbouring value, and the
 * value changes only when the owner calls setValue, which also disables whichever button sits at
 * or past its end.
 */
#include "app/ui/settings/SettingsStepper.h"

#include <QHBoxLayout>
#include <algorithm>

namespace wyndlark::ui {

SettingsStepper::SettingsStepper(const QString& label, int minimum, int maximum, int step,
                                 std::function<QString(int)> format, QWidget* parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
    , m_value(minimum)
    , m_format(std::move(format))
    , m_valueLabel(new QLabel(this))
    , m_down(new QToolButton(this))
    , m_up(new QToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(label, this);
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(m_valueLabel);
    row->addSpacing(8);
    row->addWidget(m_down);
    row->addWidget(m_up);
    m_down->setText(QStringLiteral("\u2212"));
    m_up->setText(QStringLiteral("+"));
    m_down->setAccessibleName(QStringLiteral("Decrement ") + label);
    m_up->setAccessibleName(QStringLiteral("Increment ") + label);
    setAccessibleName(label);
    connect(m_down, &QToolButton::clicked, this, [this] { emit stepped(steppedBy(-m_step)); });
    connect(m_up, &QToolButton::clicked, this, [this] { emit stepped(steppedBy(m_step)); });
    // Runs the formatter once so the label and the button states match the starting value.
    setValue(minimum);
}

int SettingsStepper::steppedBy(int delta) const {
    // A value from outside may lie past either end: a step lands inside the range, and the sum
    // is taken wide so that one near the ends of int does not overflow.
    const qint64 next = qint64(m_value) + delta;
    // For example, with a range of 0 to 10 and a step of 3, plus from 9 gives 12, clamped to 10.
    return static_cast<int>(std::clamp<qint64>(next, m_minimum, m_maximum));
}

void SettingsStepper::setValue(int value) {
    // Kept as given, even outside the range; only steps are clamped.
    m_value = value;
    const QString text = m_format(value);
    if (m_valueLabel->text() != text) {
        m_valueLabel->setText(text);
        m_valueLabel->setAccessibleName(text);
    }
    m_down->setEnabled(value > m_minimum);
    m_up->setEnabled(value < m_maximum);
}

} // namespace wyndlark::ui
