#pragma once

#include <QLabel>
#include <QWidget>

namespace wyndlark::ui {

// The settings' warning row: a warning triangle, then the text, in the caption font in semibold
// and the theme's warning colour. Assistive technologies read only the text. Main thread.
class SettingsNotice final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsNotice(const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const { return m_text->text(); }
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
};

} // namespace wyndlark::ui
