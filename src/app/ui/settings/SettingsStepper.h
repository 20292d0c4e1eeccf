#pragma once

#include <QLabel>
#include <QToolButton>
#include <QWidget>
#include <functional>

namespace wyndlark::ui {

// A labelled value with − and + buttons. The shown value is set from outside, where it may lie
// past either end of the range; only the buttons ask for a new one (`stepped`), so showing a
// value never asks for a change. A step moves one step and always lands within the range.
// Main thread.
class SettingsStepper final : public QWidget {
    Q_OBJECT

public:
    // `format` gives the text shown for a value ("10 min", "40%").
    SettingsStepper(const QString& label, int minimum, int maximum, int step,
                    std::function<QString(int)> format, QWidget* parent = nullptr);

    void setValue(int value);
    [[nodiscard]] int value() const { return m_value; }
    [[nodiscard]] QString valueText() const { return m_valueLabel->text(); }
    [[nodiscard]] QToolButton& decrement() const { return *m_down; }
    [[nodiscard]] QToolButton& increment() const { return *m_up; }

signals:
    void stepped(int value);

private:
    [[nodiscard]] int steppedBy(int delta) const;

    int m_minimum;
    int m_maximum;
    int m_step;
    int m_value;
    std::function<QString(int)> m_format;
    QLabel* m_valueLabel;
    QToolButton* m_down;
    QToolButton* m_up;
};

} // namespace wyndlark::ui
