/*
 * Builds the phone-alert rows as a thin view over a PhoneAlertsModel that the section owns. User
 * actions call straight into the model: switch clicks, address keystrokes, "Use this address" and
 * "Send test". A model change or a configuration change runs refresh, which copies the model's
 * state back into the widgets. Edits listen only to clicked and textEdited, which programmatic
 * setChecked and setText do not emit, so refresh never feeds a value back into the model.
 * showEvent tells the model each time the section becomes visible.
 */
#include "app/ui/settings/PhoneAlertsSection.h"

#include "app/alerts/AutomationPermission.h"
#include "app/session/SessionManager.h"
#include "app/ui/components/BrandButton.h"
#include "app/ui/components/BrandField.h"
#include "app/ui/components/LimeSwitch.h"
#include "app/ui/components/LimeSwitchRow.h"
#include "app/ui/settings/SettingsLine.h"
#include "app/ui/settings/SettingsNotice.h"
#include "app/ui/settings/SettingsText.h"
#include "platform/OpenedURLs.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace wyndlark::ui {

// Built once, on the first call, as a function-local static; every caller gets a reference to that
// same string.
const QString& PhoneAlertsSection::footer() {
    static const QString text = QStringLiteral(
        "With the lid closed, Wyndlark sends you an iMessage when the network drops with no "
        "backup hotspot or the hotspot drops, when the battery falls below the Low Power Mode "
        "floor, and when the session ends because of the battery, the temperature or an error. "
        "Use your own Apple ID address, so it reaches your iPhone. At most one message of each "
        "kind every 15 minutes. If there is no network, it is sent when the network is back.");
    return text;
}

// Builds the rows top to bottom: switch, address, suggestion, status with "Send test", then the
// Automation help. It connects refresh and runs it once, so the widgets start from the model's
// values rather than empty.
PhoneAlertsSection::PhoneAlertsSection(SessionManager& manager,
                                       std::unique_ptr<PhoneAlertsModel> model, bool reduceMotion,
                                       QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model)) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);

    auto* toggle =
        new LimeSwitchRow(QStringLiteral("Send alerts to my iPhone"), reduceMotion, this);
    // The pointer refers to the switch inside the row, which is a child of this widget, so it
    // stays valid as long as the section does.
    m_switch = &toggle->toggle();
    // Only a click edits: a refresh moves the switch without one.
    connect(m_switch, &QAbstractButton::clicked, this,
            [this](bool checked) { m_model->setEnabled(checked); });
    rows->addWidget(toggle);

    auto* addressRow = new QWidget(this);
    QHBoxLayout* address = settingsLine(addressRow);
    address->addWidget(SettingsText::plain(QStringLiteral("iMessage address"), addressRow));
    address->addStretch(1);
    m_address = new BrandField(addressRow);
    m_address->setPlaceholderText(QStringLiteral("Apple ID email or phone"));
    m_address->setAccessibleName(QStringLiteral("iMessage address"));
    m_address->setMinimumWidth(240);
    // Each keystroke is saved exactly as typed; a refresh sets the text without an edit.
    connect(m_address, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model->setHandle(text); });
    address->addWidget(m_address);
    rows->addWidget(addressRow);

    // Kept as one container so refresh can show or hide the label and its button together.
    m_suggestion = new QWidget(this);
    QHBoxLayout* suggestion = settingsLine(m_suggestion);
    // Starts empty; refresh writes the proposed address into it.
    m_proposed = SettingsText::secondary(QString(), m_suggestion);
    suggestion->addWidget(m_proposed, 1);
    auto* use = new BrandButton(QStringLiteral("Use this address"), m_suggestion);
    connect(use, &QPushButton::clicked, this, [this] { m_model->useProposed(); });
    suggestion->addWidget(use);
    rows->addWidget(m_suggestion);

    auto* statusRow = new QWidget(this);
    QHBoxLayout* status = settingsLine(statusRow);
    m_status = SettingsText::caption(QString(), statusRow);
    status->addWidget(m_status, 1);
    m_sendTest = new BrandButton(QStringLiteral("Send test"), statusRow);
    connect(m_sendTest, &QPushButton::clicked, this, [this] { m_model->sendTest(); });
    status->addWidget(m_sendTest);
    rows->addWidget(statusRow);

    // Kept as one container so refresh can show or hide the notice and the settings button
    // together.
    m_help = new QWidget(this);
    auto* help = new QVBoxLayout(m_help);
    help->setContentsMargins(0, 0, 0, 0);
    help->setSpacing(6);
    help->addWidget(new SettingsNotice(
        QStringLiteral("macOS did not let Wyndlark control Messages. Allow it under Privacy & "
                       "Security, Automation."),
        m_help));
    auto* open = new BrandButton(QStringLiteral("Open Automation settings"), m_help);
    // Captures nothing: it only opens the URL that AutomationPermission supplies.
    connect(open, &QPushButton::clicked, this,
            [] { platform::OpenedURLs::open(QUrl(AutomationPermission::settingsUrl())); });
    help->addWidget(open, 0, Qt::AlignLeft);
    rows->addWidget(m_help);

    // Both connections come after every widget pointer is set, because refresh dereferences all of
    // them.
    connect(&manager, &SessionManager::configChanged, this, &PhoneAlertsSection::refresh);
    connect(m_model.get(), &PhoneAlertsModel::changed, this, &PhoneAlertsSection::refresh);
    refresh();
}

PhoneAlertsSection::~PhoneAlertsSection() = default;

// Runs the base handler first, then tells the model on every show, not only the first.
void PhoneAlertsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_model->appear();
}

// Each widget is written only when it differs from the model. QLineEdit::setText moves the cursor
// to the end. Since textEdited stores the text exactly as typed, the round trip through the
// model's changed signal finds equal text and leaves the cursor where the user is typing.
void PhoneAlertsSection::refresh() {
    if (m_switch->isChecked() != m_model->enabled()) {
        m_switch->setChecked(m_model->enabled());
    }
    if (m_address->text() != m_model->handle()) {
        m_address->setText(m_model->handle());
    }
    m_suggestion->setVisible(m_model->showsSuggestion());
    // With no proposed address this reads "Your Apple ID: " with nothing after it. The row's
    // visibility comes from showsSuggestion, set just above.
    SettingsText::show(*m_proposed,
                       QStringLiteral("Your Apple ID: %1").arg(m_model->proposed().value_or("")));
    SettingsText::show(*m_status, m_model->statusLine());
    m_sendTest->setEnabled(m_model->canSendTest());
    m_help->setVisible(m_model->showsAutomationHelp());
}

} // namespace wyndlark::ui
