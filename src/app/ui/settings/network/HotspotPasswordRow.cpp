/*
 * A line edit and a Save button that mirror the editor's field. Typed text goes to the editor, and
 * Return or a click asks it to save. refresh copies the field's password, button title and enabled
 * state back into the widgets.
 */
#include "app/ui/settings/network/HotspotPasswordRow.h"

#include "app/ui/components/BrandButton.h"
#include "app/ui/components/BrandField.h"
#include "app/ui/settings/network/HotspotPasswordEditor.h"

#include <QHBoxLayout>

namespace wyndlark::ui {

HotspotPasswordRow::HotspotPasswordRow(HotspotPasswordEditor& editor,
                                       std::function<QString()> hotspotSSID, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_hotspotSSID(std::move(hotspotSSID))
    , m_field(new BrandField(this))
    , m_button(new BrandButton(QStringLiteral("Save"), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_field, 1);
    row->addWidget(m_button);
    m_button->setAccessibleName(QStringLiteral("Save"));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                 Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_field->setPlaceholderText(QStringLiteral("Hotspot password"));
    m_field->setAccessibleName(QStringLiteral("Hotspot password"));
    // Only the user's edits: a text set from the keychain is the editor's own already.
    connect(m_field, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_editor.setPassword(text); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_editor.savePassword(); });
    connect(m_button, &QPushButton::clicked, this, [this] { m_editor.savePassword(); });
    refresh();
}

void HotspotPasswordRow::refresh() {
    const HotspotPasswordField& state = m_editor.field();
    // The text is set only when it differs, so a refresh during typing does not reset the edit
    // when the editor already holds the same text.
    if (m_field->text() != state.password) {
        m_field->setText(state.password);
    }
    // The title compares the last save with the network configured now, so a change of network
    // turns "Saved" back into "Save".
    const QString title = state.buttonTitle(m_hotspotSSID());
    if (m_button->text() != title) {
        m_button->setText(title);
        m_button->setAccessibleName(title);
    }
    // The button is off for an empty text or while saving. Return still reaches savePassword
    // whatever the text holds.
    m_button->setEnabled(!state.password.isEmpty() && !state.saving);
}

} // namespace wyndlark::ui
