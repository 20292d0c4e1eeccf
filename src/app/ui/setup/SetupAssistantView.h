#pragma once

#include "app/shell/setup/SetupStep.h"

#include <QWidget>
#include <functional>
#include <map>

class QLabel;
class QPushButton;

namespace wyndlark {
class SetupAssistant;
}

namespace wyndlark::ui {

class BrandButton;

// The setup window's content: a header, one row per step (its marker, title, description, a
// warning where there is one, and its button), and "Done", enabled only once setup is complete,
// with a note while it is not. It reads everything from the assistant and follows its changes; it
// acts only through the assistant's steps and `finish`. Each time it shows, the assistant reads
// its inputs again. Main thread.
class SetupAssistantView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 480;

    SetupAssistantView(SetupAssistant& assistant, std::function<void()> finish,
                       QWidget* parent = nullptr);

    // The fixed width, and the height the wrapped texts take at it.
    [[nodiscard]] QSize sizeHint() const override;

    [[nodiscard]] BrandButton& doneButton() const { return *m_done; }
    // The step's button; hidden while the step has none.
    [[nodiscard]] BrandButton& stepButton(SetupStep step) const { return *m_rows.at(step).button; }
    // The step's marker, as assistive technologies read it: "Done" or "Pending".
    [[nodiscard]] QString markerLabel(SetupStep step) const;
    // The step's warning; empty while it has none.
    [[nodiscard]] QString note(SetupStep step) const;
    // The footer's note; empty while setup is complete.
    [[nodiscard]] QString footerNote() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Row {
        QWidget* marker = nullptr;
        QLabel* note = nullptr;
        BrandButton* button = nullptr;
    };
    [[nodiscard]] QWidget* row(SetupStep step);
    void refresh();

    SetupAssistant& m_assistant;
    std::function<void()> m_finish;
    std::map<SetupStep, Row> m_rows;
    QLabel* m_footerNote = nullptr;
    BrandButton* m_done = nullptr;
};

} // namespace wyndlark::ui
