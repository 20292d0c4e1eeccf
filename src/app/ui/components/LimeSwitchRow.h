#pragma once

#include "app/ui/components/LimeSwitch.h"

#include <QLabel>
#include <QWidget>

namespace wyndlark::ui {

// A form row: the label, a flexible space of at least 8, then a switch for the same setting,
// which carries the label for assistive technologies. Main thread only.
class LimeSwitchRow final : public QWidget {
    Q_OBJECT

public:
    LimeSwitchRow(const QString& label, bool reduceMotion, QWidget* parent = nullptr);

    [[nodiscard]] LimeSwitch& toggle() const { return *m_switch; }
    [[nodiscard]] QLabel& label() const { return *m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label;
    LimeSwitch* m_switch;
};

} // namespace wyndlark::ui
