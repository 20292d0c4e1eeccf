#pragma once

#include <QLabel>
#include <QString>

namespace wyndlark::ui {

// The texts of the settings form. Every one is plain text (it may show a network's or an
// address's name) and wraps; the form's page colours the secondary ones for its appearance.
class SettingsText {
public:
    SettingsText() = delete;

    [[nodiscard]] static QLabel* plain(const QString& text, QWidget* parent);
    // In the secondary colour.
    [[nodiscard]] static QLabel* secondary(const QString& text, QWidget* parent);
    // In the caption size and the secondary colour.
    [[nodiscard]] static QLabel* caption(const QString& text, QWidget* parent);
    // Sets the text only when it differs, so that a refresh leaves a selection alone.
    static void show(QLabel& label, const QString& text);
};

} // namespace wyndlark::ui
