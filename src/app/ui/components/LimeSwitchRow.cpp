#include "app/ui/components/LimeSwitchRow.h"

#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"

#include <QHBoxLayout>

namespace wyndlark::ui {

LimeSwitchRow::LimeSwitchRow(const QString& label, bool reduceMotion, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(label, this))
    , m_switch(new LimeSwitch(label, reduceMotion, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    // The row's 12 on either side of a flexible space of at least 8.
    row->addSpacing(12 + 8 + 12);
    row->addStretch(1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_label->setBuddy(m_switch);
}

void LimeSwitchRow::paintEvent(QPaintEvent*) {
    // The row paints before its label does: give the label the text colour of the look it is
    // drawn in.
    QPalette palette = m_label->palette();
    const QColor text = Theme::text.resolve(LookEnvironment::lookOf(*this).appearance);
    if (palette.color(QPalette::WindowText) != text) {
        palette.setColor(QPalette::WindowText, text);
        m_label->setPalette(palette);
    }
}

} // namespace wyndlark::ui
