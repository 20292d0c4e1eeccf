/*
 * Builds and updates the network failover rows. The constructor creates the password editor before
 * the follower, because the follower's callbacks call into the editor. It then lays out the rows
 * and connects every change source, whether configuration, password editor, Location or the hub's
 * SSID, to refresh. refresh rewrites each widget from the current state, touching text and
 * visibility only when they differ, and rebuilds the tmux target rows only when the list changes.
 * Show and hide events start and stop the follower. User edits go through ConfigEditor, and the
 * form's configChanged signal brings them back through refresh.
 */
#include "app/ui/settings/network/NetworkSection.h"

#include "app/network/FailoverMachine.h"
#include "app/network/LocationPermission.h"
#include "app/session/SessionManager.h"
#include "app/shell/status/SystemStatus.h"
#include "app/ui/components/BrandButton.h"
#include "app/ui/components/BrandField.h"
#include "app/ui/components/LimeSwitch.h"
#include "app/ui/components/LimeSwitchRow.h"
#include "app/ui/settings/ConfigEditor.h"
#include "app/ui/settings/RemoveButton.h"
#include "app/ui/settings/SettingsHub.h"
#include "app/ui/settings/SettingsNotice.h"
#include "app/ui/settings/SettingsStepper.h"
#include "app/ui/settings/network/HotspotPasswordEditor.h"
#include "app/ui/settings/network/HotspotPasswordRow.h"
#include "app/ui/settings/network/NetworkEdits.h"
#include "app/ui/settings/network/NetworkFollower.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>

namespace wyndlark::ui {

namespace {

// The stepper's range and step in seconds: 10 to 900, moving in tens.
constexpr int kNudgeMinimum = 10;
constexpr int kNudgeMaximum = 900;
constexpr int kNudgeStep = 10;

// Plain-text format keeps network names and targets from being read as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A size of zero or less falls back to the base font's pixel size.
QFont monospaced(const QFont& base, int pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize > 0 ? pixelSize : base.pixelSize());
    return font;
}

QHBoxLayout* line(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// isVisibleTo(parent) reads the widget's own shown or hidden flag whether or not its ancestors
// show, so refresh compares correctly while the section is hidden. Skipping unchanged calls avoids
// needless show and hide events.
template <typename W>
void setVisibleIfChanged(W* widget, bool visible) {
    if (widget->isVisibleTo(widget->parentWidget()) != visible) {
        widget->setVisible(visible);
    }
}

} // namespace

NetworkSection::NetworkSection(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_manager(inputs.manager)
    , m_editor(inputs.editor)
    , m_location(inputs.location)
    , m_hub(inputs.hub)
    , m_reduceMotion(inputs.reduceMotion) {
    // Reads the configuration at each call, untrimmed, so the editor, follower and password row
    // all see edits made later.
    const auto hotspotSSID = [this] { return m_manager.config().hotspotSSID; };
    m_password = std::make_unique<HotspotPasswordEditor>(HotspotPasswordEditor::Inputs{
        hotspotSSID, inputs.secrets, inputs.location, inputs.hub, inputs.probes.knownPassword});
    // The readingKnown and useCurrentNetwork callbacks capture this. m_password already exists
    // here, and both callbacks run only after construction.
    m_follower = std::make_unique<NetworkFollower>(
        NetworkFollower::Inputs{*inputs.probes.clock, inputs.hub, inputs.location, hotspotSSID,
                                [this] { return m_password->readingKnown(); },
                                [this](const QString& name) { useCurrentNetwork(name); },
                                inputs.probes.isMetered, inputs.probes.locationServicesEnabled});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(currentNetworkRow());
    column->addWidget(hotspotNameRow());
    // Needs m_password, so the row can only be built after the editor.
    m_passwordRow = new HotspotPasswordRow(*m_password, hotspotSSID, this);
    column->addWidget(m_passwordRow);
    column->addWidget(keychainRow());
    m_notice = new SettingsNotice(QString(), this);
    column->addWidget(m_notice);
    column->addWidget(
        caption(QStringLiteral("The password is kept in the login keychain, readable without a "
                               "prompt only by the build of Wyndlark that saved it; after a "
                               "reinstall, enter it again. Location permission lets macOS reveal "
                               "Wi-Fi network names and find the configured hotspot.")));
    column->addWidget(locationBlock());
    column->addWidget(nudgeRows());
    column->addWidget(targetRows());

    connect(&m_manager, &SessionManager::configChanged, this, &NetworkSection::refresh);
    connect(m_password.get(), &HotspotPasswordEditor::changed, this, &NetworkSection::refresh);
    connect(&m_location, &LocationPermission::authorizationStatusChanged, this,
            &NetworkSection::refresh);
    // Without a hub no SSID signal exists; the current-network row then stays hidden because
    // currentNetwork returns none.
    if (m_hub != nullptr) {
        connect(&m_hub->status(), &SystemStatus::wifiSSIDChanged, this, &NetworkSection::refresh);
    }
    // The cast yields null when the application is not a QGuiApplication, and then no activation
    // hook is connected.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    // A hidden section ignores activation; appear asks again when it next shows.
                    if (state == Qt::ApplicationActive && isVisible()) {
                        m_follower->becameActive();
                    }
                });
    }
    refresh();
}

NetworkSection::~NetworkSection() = default;

// The name is set before the fill starts. The fill runs even when the name is unchanged.
void NetworkSection::useCurrentNetwork(const QString& name) {
    m_editor.set(&Config::hotspotSSID, name);
    m_password->fillFromKeychain();
}

void NetworkSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each show starts the follower and each hide stops it, so no polling runs while the section
    // is off screen.
    m_follower->appear();
}

void NetworkSection::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_follower->disappear();
}

// Hidden until refresh finds a current network that differs from the configured one.
QWidget* NetworkSection::currentNetworkRow() {
    m_currentRow = new QWidget(this);
    QHBoxLayout* row = line(m_currentRow);
    m_currentLabel = plainLabel(QString(), m_currentRow);
    m_currentLabel->setProperty("secondary", true);
    row->addWidget(m_currentLabel, 1);
    m_useCurrent = new BrandButton(QStringLiteral("Use this network"), m_currentRow);
    m_useCurrent->setAccessibleName(QStringLiteral("Use this network"));
    row->addWidget(m_useCurrent);
    connect(m_useCurrent, &QPushButton::clicked, this, [this] {
        // Re-reads the network at click time rather than trusting the label, so a network that has
        // gone away does nothing.
        if (const auto current = m_follower->currentNetwork()) {
            useCurrentNetwork(*current);
        }
    });
    return m_currentRow;
}

QWidget* NetworkSection::hotspotNameRow() {
    auto* container = new QWidget(this);
    QHBoxLayout* row = line(container);
    row->addWidget(plainLabel(QStringLiteral("Hotspot SSID"), container));
    row->addStretch(1);
    m_hotspotName = new BrandField(container);
    m_hotspotName->setPlaceholderText(QStringLiteral("iPhone"));
    m_hotspotName->setAccessibleName(QStringLiteral("Hotspot SSID"));
    row->addWidget(m_hotspotName, 2);
    // Only the user's edits; showing the stored name does not save.
    connect(m_hotspotName, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_editor.set(&Config::hotspotSSID, text); });
    return container;
}

// Shown by refresh only while a non-blank hotspot name is configured.
QWidget* NetworkSection::keychainRow() {
    m_keychainRow = new QWidget(this);
    QHBoxLayout* row = line(m_keychainRow);
    row->addWidget(caption(QStringLiteral("macOS may already know this password.")), 1);
    m_fill = new BrandButton(QStringLiteral("Fill from Keychain"), m_keychainRow);
    m_fill->setAccessibleName(QStringLiteral("Fill from Keychain"));
    row->addWidget(m_fill);
    connect(m_fill, &QPushButton::clicked, this, [this] { m_password->fillFromKeychain(); });
    return m_keychainRow;
}

// The Open Location Services button is shown by refresh only while access is denied.
QWidget* NetworkSection::locationBlock() {
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* status = new QWidget(block);
    QHBoxLayout* row = line(status);
    m_locationLabel = plainLabel(QString(), status);
    m_locationLabel->setProperty("secondary", true);
    row->addWidget(m_locationLabel, 1);
    m_openLocation = new BrandButton(QStringLiteral("Open Location Services"), status);
    m_openLocation->setAccessibleName(QStringLiteral("Open Location Services"));
    row->addWidget(m_openLocation);
    connect(m_openLocation, &QPushButton::clicked, this,
            [this] { m_location.openLocationServicesSettings(); });
    column->addWidget(status);
    auto* explanation = caption(
        QStringLiteral("macOS records this grant as Location Services access for Wyndlark. "
                       "Wyndlark uses it only to read Wi-Fi network names and never requests "
                       "your location."));
    explanation->setParent(block);
    column->addWidget(explanation);
    return block;
}

QWidget* NetworkSection::nudgeRows() {
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The label shows the stored length, whatever whole seconds the stepper holds.
    m_nudge = new SettingsStepper(
        QStringLiteral("Nudge tmux after"), kNudgeMinimum, kNudgeMaximum, kNudgeStep,
        [this](int) {
            return FailoverMachine::humanGap(runtime::Seconds(m_manager.config().nudgeThreshold)) +
                   QStringLiteral(" offline");
        },
        block);
    // Each step writes the stepper's whole seconds through the editor, replacing any fraction in
    // the stored value.
    connect(m_nudge, &SettingsStepper::stepped, this, [this](int seconds) {
        m_editor.edit(
            [seconds](Config& config) { NetworkEdits::setNudgeSeconds(config, seconds); });
    });
    column->addWidget(m_nudge);
    QLabel* explanation = caption(
        QStringLiteral("After that long offline, Wyndlark types \"continue\" into each pane listed "
                       "below. Only a pane you have marked with this tmux command is nudged. Mark "
                       "a dedicated pane, not one you type in."));
    explanation->setParent(block);
    column->addWidget(explanation);
    auto* command =
        plainLabel(QStringLiteral("tmux set-option -p -t <target> @wyndlark-nudge on"), block);
    command->setFont(monospaced(command->font(), 11));
    command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(command);
    auto* enter =
        new LimeSwitchRow(QStringLiteral("Press Enter after continue"), m_reduceMotion, block);
    LimeSwitch& control = enter->toggle();
    connect(&control, &QAbstractButton::clicked, this,
            [this](bool checked) { m_editor.set(&Config::tmuxNudgePressesEnter, checked); });
    // Using the switch as the context object ends this connection when the switch is destroyed.
    // The equality guard skips setChecked when the state already matches. Example: the stored
    // value true with the switch on leaves it alone.
    connect(&m_manager, &SessionManager::configChanged, &control, [this, &control] {
        if (control.isChecked() != m_manager.config().tmuxNudgePressesEnter) {
            control.setChecked(m_manager.config().tmuxNudgePressesEnter);
        }
    });
    // Sets the initial state, since configChanged fires only on later changes.
    control.setChecked(m_manager.config().tmuxNudgePressesEnter);
    column->addWidget(enter);
    QLabel* enterNote = caption(
        QStringLiteral("Enter submits whatever is already typed in that pane, including a line "
                       "that was never finished. When off, \"continue\" is typed and nothing "
                       "submits it."));
    enterNote->setParent(block);
    column->addWidget(enterNote);
    return block;
}

// m_targets holds only the target rows that refreshTargets rebuilds. The add row sits below them
// in the outer column. Add starts disabled because the field starts empty.
QWidget* NetworkSection::targetRows() {
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_targets = new QVBoxLayout();
    m_targets->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_targets);
    auto* add = new QWidget(block);
    QHBoxLayout* row = line(add);
    m_newTarget = new BrandField(add);
    m_newTarget->setPlaceholderText(QStringLiteral("session:window.pane"));
    m_newTarget->setAccessibleName(QStringLiteral("tmux target"));
    row->addWidget(m_newTarget, 1);
    m_addTarget = new BrandButton(QStringLiteral("Add"), add);
    m_addTarget->setAccessibleName(QStringLiteral("Add tmux target"));
    m_addTarget->setEnabled(false);
    row->addWidget(m_addTarget);
    // textChanged also fires on clear(), so Add is disabled again after a successful add. Example:
    // "  \t" trims to empty, which keeps the button disabled.
    connect(m_newTarget, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_addTarget->setEnabled(!NetworkEdits::trimmedTarget(text).isEmpty());
    });
    // Return and the button share one path, so both obey the same trimming and duplicate rules.
    connect(m_newTarget, &QLineEdit::returnPressed, this, &NetworkSection::addTmuxTarget);
    connect(m_addTarget, &QPushButton::clicked, this, &NetworkSection::addTmuxTarget);
    column->addWidget(add);
    return block;
}

// Parented to the section; callers that put the caption inside a block reparent it there.
QLabel* NetworkSection::caption(const QString& text) {
    auto* label = plainLabel(text, this);
    label->setProperty("secondary", true);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    return label;
}

void NetworkSection::addTmuxTarget() {
    const QString typed = m_newTarget->text();
    // Stays false when the typed text trims to nothing, and then the field keeps what was typed.
    bool cleared = false;
    m_editor.edit([&](Config& config) { cleared = NetworkEdits::addTmuxTarget(config, typed); });
    if (cleared) {
        m_newTarget->clear();
    }
}

void NetworkSection::refresh() {
    const Config& config = m_manager.config();
    const HotspotPasswordField& field = m_password->field();
    // While a save or a keychain read runs, both Use this network and Fill are disabled.
    const bool busy = field.saving || m_password->readingKnown();

    const auto current = m_follower->currentNetwork();
    const bool offers = NetworkEdits::offersCurrentNetwork(current, config);
    // The label is only rewritten while the row is offered; a hidden row keeps its last text.
    if (offers) {
        const QString text = QStringLiteral("Connected to ") + *current;
        if (m_currentLabel->text() != text) {
            m_currentLabel->setText(text);
        }
    }
    setVisibleIfChanged(m_currentRow, offers);
    m_useCurrent->setEnabled(!busy);

    // QLineEdit::setText does not emit textEdited, so showing the stored name never saves it
    // again. The comparison also avoids resetting the cursor while the user types.
    if (m_hotspotName->text() != config.hotspotSSID) {
        m_hotspotName->setText(config.hotspotSSID);
    }
    m_passwordRow->refresh();

    setVisibleIfChanged(m_keychainRow, !config.hotspotSSID.trimmed().isEmpty());
    const QString fillTitle = m_password->readingKnown() ? QStringLiteral("Reading…")
                                                         : QStringLiteral("Fill from Keychain");
    if (m_fill->text() != fillTitle) {
        m_fill->setText(fillTitle);
        m_fill->setAccessibleName(fillTitle);
    }
    m_fill->setEnabled(!busy);

    // With no notice the old text is kept and only the widget is hidden.
    const std::optional<QString> notice = m_password->shownNotice();
    if (notice && m_notice->text() != *notice) {
        m_notice->setText(*notice);
    }
    setVisibleIfChanged(m_notice, notice.has_value());

    const QString location = QStringLiteral("Location: ") + m_location.statusDescription();
    if (m_locationLabel->text() != location) {
        m_locationLabel->setText(location);
    }
    setVisibleIfChanged(m_openLocation, m_location.authorizationStatus() ==
                                            platform::LocationAuthorization::denied);

    // The stepper shows whole seconds; the fraction is dropped and out-of-range values are clamped
    // to int.
    m_nudge->setValue(NetworkEdits::nudgeSeconds(config));
    refreshTargets();
}

void NetworkSection::refreshTargets() {
    const QStringList& targets = m_manager.config().tmuxTargets;
    // The flag forces the first build. After that, rows are rebuilt only when the list differs.
    // Example: ["a","b"] becoming ["b"] rebuilds every row.
    if (m_targetsBuilt && m_targetsShown == targets) {
        return;
    }
    m_targetsBuilt = true;
    m_targetsShown = targets;
    // takeAt returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = m_targets->takeAt(0)) {
        // Later: the click of a row's own button may be what rebuilds the rows.
        item->widget()->hide();
        item->widget()->deleteLater();
        // Frees only the layout item; the widget itself is freed later by deleteLater.
        delete item;
    }
    for (const QString& target : targets) {
        auto* row = new QWidget(this);
        QHBoxLayout* layout = line(row);
        auto* name = plainLabel(target, row);
        name->setFont(monospaced(name->font(), 13));
        layout->addWidget(name, 1);
        auto* remove = new RemoveButton(row);
        remove->setAccessibleName(QStringLiteral("Remove ") + target);
        layout->addWidget(remove);
        // The target is captured by value, so the button still names its entry after
        // m_targetsShown changes. A click removes every entry equal to it.
        connect(remove, &QToolButton::clicked, this, [this, target] {
            m_editor.edit([&](Config& config) { NetworkEdits::removeTmuxTarget(config, target); });
        });
        m_targets->addWidget(row);
    }
}

} // namespace wyndlark::ui
