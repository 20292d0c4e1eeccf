#pragma once

#include "app/ui/settings/HelperRemovalModel.h"

#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;

namespace wyndlark::ui {

class SettingsNotice;

// The row that removes the helper daemon: "Remove helper" ("Removing…" while it runs), disabled
// during a session, while a removal runs or once nothing is registered; the notice that a session
// must end first; and the last removal's message. Absent while nothing is registered and nothing
// was started. Main thread.
class HelperRemovalRow final : public QWidget {
    Q_OBJECT

public:
    HelperRemovalRow(std::unique_ptr<HelperRemovalModel> model, QWidget* parent = nullptr);
    ~HelperRemovalRow() override;

    [[nodiscard]] HelperRemovalModel& model() const { return *m_model; }
    void setSessionActive(bool active);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    std::unique_ptr<HelperRemovalModel> m_model;
    bool m_sessionActive = false;
    QPushButton* m_button;
    SettingsNotice* m_notice;
    QLabel* m_message;
};

} // namespace wyndlark::ui
