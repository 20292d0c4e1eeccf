#pragma once

#include "app/ui/settings/PhoneAlertsModel.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace wyndlark {
class SessionManager;
}

namespace wyndlark::ui {

class BrandField;
class LimeSwitch;

// The rows of the phone alerts: the switch, the address, the Apple ID the Mac knows while the
// address is blank, the last send's status with "Send test", and the way to the Automation
// settings when macOS refused Messages. Follows the configuration and the alerts' status; only the
// user's own actions edit. Main thread.
class PhoneAlertsSection final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kTitle = "Alerts to your iPhone";
    static const QString& footer();

    // `manager` is borrowed and announces the configuration's changes; the model is kept.
    PhoneAlertsSection(SessionManager& manager, std::unique_ptr<PhoneAlertsModel> model,
                       bool reduceMotion, QWidget* parent = nullptr);
    ~PhoneAlertsSection() override;

    [[nodiscard]] PhoneAlertsModel& model() const { return *m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    std::unique_ptr<PhoneAlertsModel> m_model;
    LimeSwitch* m_switch = nullptr;
    BrandField* m_address = nullptr;
    QWidget* m_suggestion = nullptr;
    QLabel* m_proposed = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_sendTest = nullptr;
    QWidget* m_help = nullptr;
};

} // namespace wyndlark::ui
