#pragma once

#include <QToolButton>
#include <QWidget>

namespace wyndlark::ui {

// One preset length of the session section: its label, which makes it the default, and a remove
// button, on a capsule: the primary fill with a glow for the default, the cell fill with a
// hairline otherwise. Main thread.
class PresetChip final : public QWidget {
    Q_OBJECT

public:
    PresetChip(double seconds, bool isDefault, QWidget* parent = nullptr);

    [[nodiscard]] double seconds() const { return m_seconds; }
    [[nodiscard]] bool isDefault() const { return m_default; }
    [[nodiscard]] QToolButton& valueButton() const { return *m_value; }
    [[nodiscard]] QToolButton& removeButton() const { return *m_remove; }

signals:
    void makeDefault(double seconds);
    void remove(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_seconds;
    bool m_default;
    QToolButton* m_value;
    QToolButton* m_remove;
};

} // namespace wyndlark::ui
