#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

namespace wyndlark::ui {

class HotspotPasswordEditor;

// The masked field for the hotspot's password and its save button. The field is a password-mode
// line edit that asks input methods for no prediction, capitals or memory of what is typed; only
// the user's own edits reach the editor, and Return or the button saves (Return also in an empty
// field, which deletes the saved password). The text is shown to nobody: assistive technologies
// get no value for it, and it is never logged. Main thread.
class HotspotPasswordRow final : public QWidget {
    Q_OBJECT

public:
    // `hotspotSSID` gives the configured network, untrimmed, for the button's title.
    HotspotPasswordRow(HotspotPasswordEditor& editor, std::function<QString()> hotspotSSID,
                       QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit& field() const { return *m_field; }
    [[nodiscard]] QPushButton& button() const { return *m_button; }

    // Shows the editor's state: the text when it differs, the button's title and whether it can
    // be pressed.
    void refresh();

private:
    HotspotPasswordEditor& m_editor;
    std::function<QString()> m_hotspotSSID;
    QLineEdit* m_field;
    QPushButton* m_button;
};

} // namespace wyndlark::ui
