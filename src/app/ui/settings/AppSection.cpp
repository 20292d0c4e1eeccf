/*
 * Builds the App part of settings: a launch-at-login switch with its note or approval row, an
 * optional setup button, the helper-removal row, the config path and version, and the update
 * controls. The widgets are made once in the constructor. refreshLogin and refreshUpdates then set
 * their state from the login item, the session manager's config and the update source, and run
 * again on those objects' change signals. The update source may be null, and then the update
 * controls stay in their unavailable state.
 */
#include "app/ui/settings/AppSection.h"

#include "app/session/SessionManager.h"
#include "app/shell/login/LoginItem.h"
#include "app/ui/components/BrandButton.h"
#include "app/ui/components/LimeSwitch.h"
#include "app/ui/components/LimeSwitchRow.h"
#include "app/ui/settings/ConfigEditor.h"
#include "app/ui/settings/HelperRemovalRow.h"
#include "app/ui/settings/LoginItemNote.h"
#include "app/ui/settings/SettingsLine.h"
#include "app/ui/settings/SettingsText.h"
#include "app/ui/settings/SettingsUpdates.h"
#include "runtime/Log.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace wyndlark::ui {

namespace {

// A labelled value the user may select and copy: the path of config.json, the build.
QWidget* labelled(const QString& label, const QString& value, QWidget* parent) {
    auto* row = new QWidget(parent);
    QHBoxLayout* layout = settingsLine(row);
    layout->addWidget(SettingsText::plain(label, row), 0, Qt::AlignTop);
    layout->addStretch(1);
    QLabel* shown = SettingsText::caption(value, row);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shown->setAccessibleName(label);
    // Stretch 3 against the label's 0 and the spacer's 1 gives the value most of the spare width.
    layout->addWidget(shown, 3);
    return row;
}

} // namespace

AppSection::AppSection(AppSectionInputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_manager(inputs.manager)
    , m_editor(inputs.editor)
    , m_loginItem(inputs.loginItem)
    , m_updates(inputs.updates) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);

    auto* toggle = new LimeSwitchRow(QStringLiteral("Launch at login"), inputs.reduceMotion, this);
    // Points into the row's own switch, which the row owns.
    m_launchAtLogin = &toggle->toggle();
    // Connected to clicked rather than toggled, so the setChecked in refreshLogin does not run
    // this handler again.
    connect(m_launchAtLogin, &QAbstractButton::clicked, this, [this](bool checked) {
        // Registered or unregistered on a copy: only a change that macOS accepted is saved.
        m_editor.edit([&](Config& config) { (void)m_loginItem.set(checked, config); });
        // A refused change leaves the status as it was: the switch goes back to it.
        refreshLogin();
    });
    rows->addWidget(toggle);

    m_loginNote = SettingsText::plain(QString(), this);
    rows->addWidget(m_loginNote);
    m_approval = new QWidget(this);
    QHBoxLayout* approval = settingsLine(m_approval);
    approval->addWidget(
        SettingsText::caption(QStringLiteral("Waiting for approval in System Settings > General > "
                                             "Login Items. Turn the switch off to withdraw it."),
                              m_approval),
        1);
    auto* openLoginItems = new BrandButton(QStringLiteral("Open Login Items"), m_approval);
    connect(openLoginItems, &QPushButton::clicked, this,
            [this] { m_loginItem.openSystemSettingsLoginItems(); });
    approval->addWidget(openLoginItems, 0, Qt::AlignVCenter);
    rows->addWidget(m_approval);

    if (inputs.openSetup) {
        auto* openSetup = new BrandButton(QStringLiteral("Open setup assistant"), this);
        // The caller's callback is connected as given; the button exists only when one was
        // supplied.
        connect(openSetup, &QPushButton::clicked, this, std::move(inputs.openSetup));
        rows->addWidget(openSetup, 0, Qt::AlignLeft);
    }

    m_removal = new HelperRemovalRow(std::move(inputs.removal), this);
    // Starts from the current session, then follows sessionChanged.
    m_removal->setSessionActive(m_manager.session().has_value());
    connect(&m_manager, &SessionManager::sessionChanged, m_removal,
            [this] { m_removal->setSessionActive(m_manager.session().has_value()); });
    rows->addWidget(m_removal);

    rows->addWidget(labelled(QStringLiteral("Config"), inputs.configPath, this));
    rows->addWidget(labelled(QStringLiteral("Version"), inputs.buildLabel, this));

    m_pending = SettingsText::plain(QString(), this);
    QFont caption = m_pending->font();
    caption.setPixelSize(11);
    m_pending->setFont(caption);
    rows->addWidget(m_pending);
    m_check = new BrandButton(QStringLiteral("Check for updates"), this);
    connect(m_check, &QPushButton::clicked, this, &AppSection::checkForUpdates);
    rows->addWidget(m_check, 0, Qt::AlignLeft);
    m_updateNote = SettingsText::caption(QString(), this);
    rows->addWidget(m_updateNote);

    // All three refresh the login part, because the note depends on the login item's error, its
    // status and the config's launchAtLogin.
    connect(&m_loginItem, &LoginItem::statusChanged, this, &AppSection::refreshLogin);
    connect(&m_loginItem, &LoginItem::errorChanged, this, &AppSection::refreshLogin);
    connect(&m_manager, &SessionManager::configChanged, this, &AppSection::refreshLogin);
    if (m_updates) {
        connect(m_updates, &SettingsUpdates::changed, this, &AppSection::refreshUpdates);
    }
    // Run once so the widgets start in line with their sources before any signal arrives.
    refreshLogin();
    refreshUpdates();
}

AppSection::~AppSection() = default;

void AppSection::refreshLogin() {
    const LoginItemStatus& status = m_loginItem.status();
    // Waiting for approval counts as on, so the switch stays on and turning it off withdraws the
    // request.
    const bool on =
        status.is<LoginItemStatus::Enabled>() || status.is<LoginItemStatus::RequiresApproval>();
    // Set only when it differs.
    if (m_launchAtLogin->isChecked() != on) {
        m_launchAtLogin->setChecked(on);
    }
    const auto note =
        LoginItemNote::of(m_loginItem.error(), status, m_manager.config().launchAtLogin);
    // An approval note shows the row with the Open Login Items button instead of the plain note,
    // so at most one of the two is visible.
    const bool approval = note && note->opensLoginItems;
    m_approval->setVisible(approval);
    SettingsText::show(*m_loginNote, note && !approval ? note->text : QString());
    m_loginNote->setVisible(note && !approval);
}

void AppSection::refreshUpdates() {
    // False when there is no update source, which disables the check button and picks the
    // installed-app-only note.
    const bool available = m_updates && m_updates->isAvailable();
    const std::optional<QString> pending =
        m_updates ? m_updates->pendingVersion() : std::optional<QString>();
    SettingsText::show(
        *m_pending, pending ? QStringLiteral("Version %1 is available.").arg(*pending) : QString());
    m_pending->setVisible(pending.has_value());
    m_check->setEnabled(available);
    SettingsText::show(*m_updateNote,
                       available
                           ? QStringLiteral("Updates itself every hour. It never cuts a "
                                            "session: with one running, the update waits "
                                            "for it to end.")
                           : QStringLiteral("Updates are only checked in the installed app."));
}

void AppSection::checkForUpdates() {
    if (!m_updates) {
        return;
    }
    // With a session running, the source is refreshed, and no user check is logged or made.
    if (m_updates->sessionActive()) {
        // The background check never interrupts the session; nothing to log.
        m_updates->refresh();
        return;
    }
    // Without the controller nothing happens, and nothing is logged.
    if (m_updates->holdsController()) {
        Log::info(QStringLiteral("updates: checked by the user"));
        m_updates->checkByUser();
    }
}

} // namespace wyndlark::ui
