/*
 * Renders a HelperRemovalModel as a button, a notice and a message label. refresh derives every
 * widget's state again whenever the model emits changed or the session state flips. The row owns
 * the model, and the button starts the model's remove as a spawned task. Showing the row makes the
 * model read the registration again, which may emit changed and so refresh the row.
 */
#include "app/ui/settings/HelperRemovalRow.h"

#include "app/ui/components/BrandButton.h"
#include "app/ui/settings/SettingsNotice.h"
#include "app/ui/settings/SettingsText.h"
#include "runtime/Spawn.h"

#include <QPointer>
#include <QVBoxLayout>

namespace wyndlark::ui {

HelperRemovalRow::HelperRemovalRow(std::unique_ptr<HelperRemovalModel> model, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_button(new BrandButton(QStringLiteral("Remove helper"), this))
    , m_notice(
          new SettingsNotice(QStringLiteral("End the session before removing the helper."), this))
    , m_message(SettingsText::plain(QString(), this)) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    rows->addWidget(m_button, 0, Qt::AlignLeft);
    rows->addWidget(m_notice);
    rows->addWidget(m_message);
    connect(m_button, &QPushButton::clicked, this, [this] {
        auto started = runtime::spawn(
            [model = QPointer<HelperRemovalModel>(m_model.get())]() -> QCoro::Task<void> {
                if (model) {
                    auto removing = model->remove();
                    co_await removing;
                }
            });
    });
    connect(m_model.get(), &HelperRemovalModel::changed, this, &HelperRemovalRow::refresh);
    refresh();
}

HelperRemovalRow::~HelperRemovalRow() = default;

void HelperRemovalRow::setSessionActive(bool active) {
    if (m_sessionActive != active) {
        m_sessionActive = active;
        refresh();
    }
}

void HelperRemovalRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_model->readRegistration();
}

void HelperRemovalRow::refresh() {
    using Phase = HelperRemovalModel::Phase;
    const Phase& phase = m_model->phase();
    const bool working = phase.is<Phase::Working>();
    const QString title =
        working ? QStringLiteral("Removing\u2026") : QStringLiteral("Remove helper");
    // Text and geometry are set only when the title differs, so a refresh that changes nothing
    // else causes no relayout.
    if (m_button->text() != title) {
        m_button->setText(title);
        m_button->updateGeometry();
    }
    // The accessible name stays "Remove helper" while the visible text reads "Removing…".
    m_button->setAccessibleName(QStringLiteral("Remove helper"));
    // Enabled only when all three hold; e.g. after a successful removal registered() is false, so
    // the button stays disabled beside its message.
    m_button->setEnabled(!m_sessionActive && !working && m_model->registered());
    m_notice->setVisible(m_sessionActive);
    const auto* done = phase.as<Phase::Done>();
    // Outside Done the message is emptied as well as hidden.
    SettingsText::show(*m_message, done ? done->message : QString());
    m_message->setVisible(done != nullptr);
    // Kept in the layout but empty: hiding the row itself would stop its show events.
    const bool present = m_model->registered() || !phase.is<Phase::Idle>();
    m_button->setVisible(present);
    if (!present) {
        m_notice->setVisible(false);
    }
}

} // namespace wyndlark::ui
