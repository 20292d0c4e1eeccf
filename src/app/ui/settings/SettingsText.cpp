/*
 * Makes the settings form's labels in layers: plain gives plain, wrapping text; secondary adds the
 * "secondary" property to that; caption then shrinks the secondary label's font.
 */
#include "app/ui/settings/SettingsText.h"

namespace wyndlark::ui {

QLabel* SettingsText::plain(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel* SettingsText::secondary(const QString& text, QWidget* parent) {
    QLabel* label = plain(text, parent);
    label->setProperty("secondary", true);
    return label;
}

QLabel* SettingsText::caption(const QString& text, QWidget* parent) {
    QLabel* label = secondary(text, parent);
    // A copy of the label's own font, so that only its pixel size changes, to 11.
    QFont small = label->font();
    small.setPixelSize(11);
    label->setFont(small);
    return label;
}

void SettingsText::show(QLabel& label, const QString& text) {
    if (label.text() != text) {
        label.setText(text);
    }
}

} // namespace wyndlark::ui
