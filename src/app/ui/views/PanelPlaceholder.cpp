/*
 * Builds a fixed-width column for the island: a title, a status line and a Custom time button.
 * follow() keeps the status line in step with the source; it runs once in the constructor and
 * again on each changed() signal.
 */
#include "app/ui/views/PanelPlaceholder.h"

#include "app/ui/panel/PanelSource.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wyndlark::ui {

PanelPlaceholder::PanelPlaceholder(PanelSource& source, PanelActions actions, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
    , m_status(new QLabel(this)) {
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* title = new QLabel(QStringLiteral("Wyndlark"), this);
    QFont font = title->font();
    font.setPointSizeF(20);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    layout->addWidget(title);
    // Plain text keeps the countdown string from being read as markup.
    m_status->setTextFormat(Qt::PlainText);
    layout->addWidget(m_status);
    auto* custom = new QPushButton(QStringLiteral("Custom time"), this);
    // The custom-time action is moved into the slot and called only if it is set.
    connect(custom, &QPushButton::clicked, this, [customTime = std::move(actions.customTime)] {
        if (customTime) {
            customTime();
        }
    });
    layout->addWidget(custom);
    layout->addStretch();
    setMinimumHeight(160);
    // Light text on the island's black.
    setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    connect(&source, &PanelSource::changed, this, &PanelPlaceholder::follow);
    follow();
}

void PanelPlaceholder::follow() {
    // Starting is checked before active, so a starting session reads "Starting" even if the source
    // also reports it active.
    if (m_source.isStarting()) {
        m_status->setText(QStringLiteral("Starting"));
    } else if (m_source.isActive()) {
        m_status->setText(QStringLiteral("Awake · ") + m_source.countdownText());
    } else {
        m_status->setText(QStringLiteral("Idle"));
    }
}

} // namespace wyndlark::ui
