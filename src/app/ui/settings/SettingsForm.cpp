/*
 * Builds the settings window as a scroll area holding a painted page of titled sections. Every row
 * that shows configuration registers a refresher through follow. SessionManager's configChanged
 * runs all refreshers, recomputes the would-freeze line, then compares against the last
 * configuration seen: it rechecks the hotspot password and notifies the hub of floor-rule or
 * agent-mode changes. User actions write through m_editor, never into widgets, and refreshers copy
 * stored values back, comparing first. Workspace launch and termination refresh the would-freeze
 * line and the app lists' names.
 */
#include "app/ui/settings/SettingsForm.h"

#include "app/lid/Freezer.h"
#include "app/session/SessionManager.h"
#include "app/shell/bundle/AppBundle.h"
#include "app/shell/login/LoginItem.h"
#include "app/shell/status/SystemStatus.h"
#include "app/sleep/SMAppServiceHelperDaemon.h"
#include "app/sleep/XPCHelperTransport.h"
#include "app/state/ConfigFile.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/LookPalette.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/brand/mark/ZuvuGeometry.h"
#include "app/ui/brand/wordmark/Wordmark.h"
#include "app/ui/components/BrandButton.h"
#include "app/ui/components/BrandField.h"
#include "app/ui/components/DurationInput.h"
#include "app/ui/components/DurationParser.h"
#include "app/ui/components/FlowLayout.h"
#include "app/ui/components/LimeSwitchRow.h"
#include "app/ui/components/StatusDot.h"
#include "app/ui/components/UnitSpacing.h"
#include "app/ui/settings/AppSection.h"
#include "app/ui/settings/BundleListEditor.h"
#include "app/ui/settings/PhoneAlertsSection.h"
#include "app/ui/settings/PowerFloors.h"
#include "app/ui/settings/PresetChip.h"
#include "app/ui/settings/PresetEdits.h"
#include "app/ui/settings/SettingsHub.h"
#include "app/ui/settings/SettingsNotice.h"
#include "app/ui/settings/SettingsStepper.h"
#include "app/ui/settings/SettingsText.h"
#include "app/ui/settings/WouldFreeze.h"
#include "app/ui/settings/network/HotspotPasswordEditor.h"
#include "app/ui/settings/network/NetworkSection.h"
#include "platform/WorkspaceNotifications.h"
#include "runtime/Log.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace wyndlark::ui {

namespace {

// Vertical gap between sections in the page's column.
constexpr int kSectionSpacing = 18;

// The page under the sections: the window's base with the panel tint over it, and the text
// colours of the look it is drawn in.
class FormPage final : public QWidget {
public:
    // Background filling is off because paintEvent fills the whole rect itself.
    explicit FormPage(QWidget* parent)
        : QWidget(parent) {
        setAutoFillBackground(false);
    }

protected:
    // Colours are applied from the paint, so an appearance change reaches the palette when the
    // page next repaints. The base is filled first, then the panel tint is drawn over it.
    void paintEvent(QPaintEvent*) override {
        const Appearance appearance = LookEnvironment::lookOf(*this).appearance;
        applyColours(appearance);
        QPainter painter(this);
        painter.fillRect(rect(),
                         appearance == Appearance::dark ? QColor(0x1C1C1E) : QColor(0xFFFFFF));
        painter.fillRect(rect(), Theme::panelTint.resolve(appearance));
    }

private:
    // Skips when the appearance equals the last one applied. m_applied starts empty, so the first
    // paint always applies. Labels flagged with the "secondary" property get the secondary text
    // colour on top of the page palette.
    void applyColours(Appearance appearance) {
        if (m_applied == appearance) {
            return;
        }
        m_applied = appearance;
        QPalette own = palette();
        own.setColor(QPalette::WindowText, Theme::text.resolve(appearance));
        own.setColor(QPalette::Text, Theme::text.resolve(appearance));
        own.setColor(QPalette::ButtonText, Theme::text.resolve(appearance));
        // The plain controls (pickers, steppers, menus) in the appearance of the page.
        const bool dark = appearance == Appearance::dark;
        own.setColor(QPalette::Button, dark ? QColor(0x3A3A3C) : QColor(0xF2F2F4));
        own.setColor(QPalette::Base, dark ? QColor(0x2C2C2E) : QColor(0xFFFFFF));
        own.setColor(QPalette::Window, dark ? QColor(0x1C1C1E) : QColor(0xFFFFFF));
        // A control that can do nothing (a stepper's − at its minimum) reads so: its text fades.
        const QColor faded = Theme::text.withOpacity(0.3).resolve(appearance);
        // The Disabled group of the same three text roles gets the faded colour.
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            own.setColor(QPalette::Disabled, role, faded);
        }
        setPalette(own);
        for (QLabel* label : findChildren<QLabel*>()) {
            if (label->property("secondary").toBool()) {
                QPalette secondary = label->palette();
                secondary.setColor(QPalette::WindowText, Theme::textSecondary.resolve(appearance));
                label->setPalette(secondary);
            }
        }
    }

    std::optional<Appearance> m_applied;
};

// The application's icon: the crescent mark on a dark rounded square. Hidden from assistive
// technologies.
class AppIcon final : public QWidget {
public:
    // Fixed at 56 by 56, the size the mark's geometry in paintEvent is laid out for.
    explicit AppIcon(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(56, 56);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 12.5, 12.5);
        // Both colours are resolved for the dark appearance, so the icon looks the same in either
        // look.
        painter.fillPath(square, Theme::orbDisc.resolve(Appearance::dark));
        // The mark is 40 wide with its height from the reference aspect ratio, centred vertically
        // in the 40 by 40 area at 8. For example, a reference twice as wide as high gives height
        // 20 and top 8 + (40 − 20) / 2 = 18.
        const QRectF mark(
            8,
            8 + (40 - 40 * ZuvuGeometry::kReference.height() / ZuvuGeometry::kReference.width()) /
                    2,
            40, 40 * ZuvuGeometry::kReference.height() / ZuvuGeometry::kReference.width());
        painter.fillPath(ZuvuGeometry::path(mark), Theme::accent.resolve(Appearance::dark));
    }
};

// The toolkit's own thumb is barely lighter than its track (1.1:1 in the dark appearance): this
// one stands at more than 3:1 against it in both.
QString scrollBarStyle(Appearance appearance) {
    // Zero-height add and sub lines remove the arrow buttons. Transparent pages let the track
    // background show around the thumb.
    const bool dark = appearance == Appearance::dark;
    const QColor track = dark ? QColor(0x2C2C2E) : QColor(0xE8E8ED);
    const QColor thumb = dark ? QColor(0x8E8E93) : QColor(0x7C7C80);
    return QStringLiteral(
               "QScrollBar:vertical { background: %1; width: 12px; margin: 0; border: none; }"
               "QScrollBar::handle:vertical { background: %2; min-height: 32px;"
               " border-radius: 4px; margin: 2px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
               " { height: 0; border: none; background: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
               " { background: none; }")
        .arg(track.name(), thumb.name());
}

// Local shorthand for the plain settings label.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    return SettingsText::plain(text, parent);
}

} // namespace

// m_seen starts as the current configuration, so the first configChanged compares against what the
// form was built with.
SettingsForm::SettingsForm(SettingsFormInputs inputs, QWidget* parent)
    : QScrollArea(parent)
    , m_manager(inputs.manager)
    , m_loginItem(inputs.loginItem)
    , m_hub(inputs.hub)
    , m_reduceMotion(inputs.reduceMotion)
    , m_editor(inputs.manager, inputs.configFile)
    , m_workspace(std::make_unique<platform::WorkspaceNotifications>())
    , m_seen(inputs.manager.config()) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // No horizontal scrolling; the width is pinned to kWidth by the minimum and maximum together.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumSize(kWidth, kMinimumHeight);
    setMaximumWidth(kWidth);
    // The page draws itself in the look; the scroll bar beside it is the toolkit's, with a thumb
    // that stands out from its track in either appearance.
    LookPalette::follow(*verticalScrollBar(), [bar = verticalScrollBar()](Appearance appearance) {
        // Rebuilds the stylesheet for each appearance the bar is told about.
        bar->setStyleSheet(scrollBarStyle(appearance));
    });

    // Sections are built in display order, and each registers its refreshers as it is built, so
    // configChanged runs them in this same order.
    auto* page = new FormPage(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(kSectionSpacing);
    column->addWidget(header());
    column->addWidget(sessionSection());
    column->addWidget(lidSection());
    column->addWidget(agentSection());
    column->addWidget(powerSection());
    // networkSection sets m_network, which the hub connection below and configChanged dereference,
    // so it must be built before them.
    column->addWidget(networkSection(inputs));
    column->addWidget(phoneAlertsSection(inputs));
    column->addWidget(appSection(inputs));
    column->addStretch(1);
    setWidget(page);

    // Connected only after every section exists, since configChanged uses m_network and
    // m_wouldFreezeLine.
    connect(&m_manager, &SessionManager::configChanged, this, &SettingsForm::configChanged);
    // A launch or termination can change the would-freeze names and the names the lists show, so
    // both are redone.
    const auto applicationsChanged = [this] {
        refreshWouldFreeze();
        for (BundleListEditor* list : m_lists) {
            list->refreshNames();
        }
    };
    connect(m_workspace.get(), &platform::WorkspaceNotifications::didLaunch, this,
            applicationsChanged);
    connect(m_workspace.get(), &platform::WorkspaceNotifications::didTerminate, this,
            applicationsChanged);
    // Without a hub there is no hotspot password report to follow.
    if (m_hub != nullptr) {
        connect(&m_hub->status(), &SystemStatus::hotspotPasswordReportChanged, this,
                [this] { m_network->password().recheckPassword(); });
    }
    // A failed start is only logged; the form works without live launch and termination updates.
    if (auto watching = m_workspace->start(); !watching) {
        Log::error(QStringLiteral("settings: could not follow the running applications: ") +
                   watching.error());
    }
}

SettingsForm::~SettingsForm() = default;

QString SettingsForm::wouldFreezeText() const {
    return m_wouldFreezeLine->text();
}

// Each show reloads the password, recomputes the would-freeze line from the running apps and
// refreshes the login item, since those can change without a configuration change.
void SettingsForm::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    m_network->password().loadPassword();
    refreshWouldFreeze();
    m_loginItem.refresh();
}

// Builds the header row: icon, wordmark and tagline on the left; session dot and "Awake"/"Idle" on
// the right.
QWidget* SettingsForm::header() {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(14);
    line->addWidget(new AppIcon(row), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(6);
    titles->addWidget(new Wordmark(22, row), 0, Qt::AlignLeft);
    auto* tagline = plainLabel(QStringLiteral("Keeps your Mac awake with the lid closed"), row);
    tagline->setProperty("secondary", true);
    tagline->setWordWrap(false);
    titles->addWidget(tagline);
    line->addLayout(titles);
    line->addSpacing(8);
    line->addStretch(1);
    auto* dot = new StatusDot(row);
    auto* state = plainLabel(QString(), row);
    state->setProperty("secondary", true);
    state->setWordWrap(false);
    line->addWidget(dot, 0, Qt::AlignVCenter);
    line->addWidget(state, 0, Qt::AlignVCenter);
    // Sets the dot and state text from isActive and rebuilds the row's accessible name with the
    // current state. It runs once now and on every sessionChanged.
    const auto refresh = [this, row, dot, state] {
        const bool active = m_manager.isActive();
        dot->setActive(active);
        const QString text = active ? QStringLiteral("Awake") : QStringLiteral("Idle");
        if (state->text() != text) {
            state->setText(text);
        }
        row->setAccessibleName(QStringLiteral("Wyndlark, Keeps your Mac awake with the lid "
                                              "closed, ") +
                               text);
    };
    refresh();
    // The row is the connection's context, so the connection ends when the row is destroyed.
    connect(&m_manager, &SessionManager::sessionChanged, row, refresh);
    return row;
}

QWidget* SettingsForm::sessionSection() {
    auto* chips = new QWidget(this);
    auto* flow = new FlowLayout(8, chips);
    flow->setContentsMargins(0, 4, 0, 4);
    follow([this, chips, flow] {
        const Config& config = m_manager.config();
        // Chips are rebuilt only when the presets or the default differ from what is shown; a
        // change to maxDuration alone, for example, leaves them alone.
        auto shown = std::pair(config.presets, config.defaultPreset);
        if (m_chipsShown == shown) {
            return;
        }
        m_chipsShown = std::move(shown);
        // Later: the click of a chip's own button may be what rebuilds the chips.
        while (QLayoutItem* item = flow->takeAt(0)) {
            // Hiding takes the chip out of view at once while its deletion waits for the event
            // loop.
            item->widget()->hide();
            item->widget()->deleteLater();
            // Deletes only the layout item; the widget is freed by deleteLater.
            delete item;
        }
        for (const double seconds : config.presets) {
            // The default is marked by exact equality with defaultPreset.
            auto* chip = new PresetChip(seconds, seconds == config.defaultPreset, chips);
            connect(chip, &PresetChip::makeDefault, this,
                    [this](double value) { m_editor.set(&Config::defaultPreset, value); });
            connect(chip, &PresetChip::remove, this, [this](double value) {
                m_editor.edit([value](Config& edited) { PresetEdits::remove(edited, value); });
            });
            flow->addWidget(chip);
        }
    });

    auto* addRow = new QWidget(this);
    auto* line = new QHBoxLayout(addRow);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* field = new BrandField(addRow);
    field->setPlaceholderText(QStringLiteral("30m, 2h, 1h30m, 3d"));
    field->setAccessibleName(QStringLiteral("Add preset"));
    auto* add = new BrandButton(QStringLiteral("Add"), addRow);
    add->setAccessibleName(QStringLiteral("Add preset length"));
    add->setEnabled(false);
    line->addWidget(field, 1);
    line->addWidget(add);
    auto* error = new SettingsNotice(QString(), this);
    error->hide();
    // Add is usable only while the text parses as a length; empty text leaves it disabled.
    connect(field, &QLineEdit::textChanged, add, [add](const QString& text) {
        add->setEnabled(DurationParser::seconds(text).has_value());
    });
    // Works on a copy of the configuration. Text that is not a length does nothing and leaves any
    // message. An over-maximum length shows the message and keeps the text. Success hides the
    // message, writes the whole copy and clears the field, even when the length was already a
    // preset.
    const auto addPreset = [this, field, error] {
        Config changed = m_manager.config();
        const auto added = PresetEdits::add(changed, field->text());
        if (!added) {
            return;
        }
        if (added->error) {
            error->setText(*added->error);
            error->show();
            return;
        }
        error->hide();
        m_editor.edit([&changed](Config& config) { config = changed; });
        field->clear();
    };
    // Enter and Add share one path; Enter on unparseable text stops at the nullopt check.
    connect(field, &QLineEdit::returnPressed, this, addPreset);
    connect(add, &QPushButton::clicked, this, addPreset);

    auto* picker = new QWidget(this);
    auto* pickerLine = new QHBoxLayout(picker);
    pickerLine->setContentsMargins(0, 0, 0, 0);
    pickerLine->addWidget(plainLabel(QStringLiteral("Default field"), picker));
    pickerLine->addStretch(1);
    auto* fields = new QComboBox(picker);
    // Item i of the combo box is allFields[i]; both the activated handler and the follow lambda
    // rely on that order.
    for (const DurationInput::Field option : DurationInput::allFields) {
        fields->addItem(DurationInput::placeholder(option));
    }
    fields->setToolTip(QStringLiteral("The pill that is focused when the pills open"));
    fields->setAccessibleName(QStringLiteral("Default field"));
    pickerLine->addWidget(fields);
    // Only the user's pick edits; showing the stored field does not.
    connect(fields, &QComboBox::activated, this, [this](int index) {
        m_editor.set(&Config::defaultFocusField,
                     DurationInput::allFields.at(static_cast<std::size_t>(index)));
    });
    follow([this, fields] {
        const auto found =
            std::ranges::find(DurationInput::allFields, m_manager.config().defaultFocusField);
        const int index = static_cast<int>(found - DurationInput::allFields.begin());
        if (fields->currentIndex() != index) {
            fields->setCurrentIndex(index);
        }
    });

    auto* maximum = new QWidget(this);
    auto* maximumLine = new QHBoxLayout(maximum);
    maximumLine->setContentsMargins(0, 0, 0, 0);
    maximumLine->addWidget(plainLabel(QStringLiteral("Maximum session"), maximum));
    maximumLine->addStretch(1);
    auto* maximumValue = plainLabel(QString(), maximum);
    maximumValue->setProperty("secondary", true);
    maximumValue->setWordWrap(false);
    maximumLine->addWidget(maximumValue);
    // Shows the maximum in the chips' compact form, written only on a change.
    follow([this, maximumValue] {
        const QString text = PresetEdits::compactLabel(m_manager.config().maxDuration);
        if (maximumValue->text() != text) {
            maximumValue->setText(text);
        }
    });

    return section(QStringLiteral("Session"), QString(), {chips, addRow, error, picker, maximum});
}

// Builds the lid-close rows: a dismissible defaults notice, the darkening switch with its
// refusals, the freeze lists and switches, the would-freeze line, and the Docker, mute and Low
// Power Mode switches.
QWidget* SettingsForm::lidSection() {
    // The notice that an update changed lid-close defaults, until it is dismissed.
    auto* notice = new QWidget(this);
    auto* noticeLine = new QHBoxLayout(notice);
    noticeLine->setContentsMargins(0, 0, 0, 0);
    auto* noticeText = plainLabel(QString(), notice);
    noticeLine->addWidget(noticeText, 1, Qt::AlignTop);
    auto* dismiss = new BrandButton(QStringLiteral("Dismiss"), notice);
    noticeLine->addWidget(dismiss, 0, Qt::AlignTop);
    connect(dismiss, &QPushButton::clicked, this, [this] { m_manager.dismissLidCloseNotice(); });
    // The notice is hidden whenever there is no change to report, and its text is then emptied.
    follow([this, notice, noticeText] {
        const auto& change = m_manager.config().lidCloseDefaultsNotice;
        const QString line = change ? change->settingsLine() : QString();
        if (noticeText->text() != line) {
            noticeText->setText(line);
        }
        notice->setVisible(change.has_value());
    });

    // The darkening's refusals, display first, each as the manager words it.
    auto* refusals = new QWidget(this);
    auto* refusalRows = new QVBoxLayout(refusals);
    refusalRows->setContentsMargins(0, 0, 0, 0);
    // Rebuilds only when the lines differ or nothing has been shown yet. On the first call with no
    // refusals, the missing "lines" property reads as an empty list equal to the result. "shown"
    // is still false, so the widget is set up and hidden.
    const auto showRefusals = [this, refusals, refusalRows] {
        const QStringList lines = m_manager.darkenRefusals();
        if (refusals->property("lines").toStringList() == lines &&
            refusals->property("shown").toBool()) {
            return;
        }
        refusals->setProperty("lines", lines);
        refusals->setProperty("shown", true);
        while (QLayoutItem* item = refusalRows->takeAt(0)) {
            // The old notices are deleted at once, unlike the chips; no click inside them triggers
            // this rebuild.
            delete item->widget();
            delete item;
        }
        for (const QString& line : lines) {
            refusalRows->addWidget(new SettingsNotice(line, refusals));
        }
        refusals->setVisible(!lines.isEmpty());
    };
    showRefusals();
    // Follows stateChanged rather than configChanged, with the refusals widget as context.
    connect(&m_manager, &SessionManager::stateChanged, refusals, showRefusals);

    // Shared by the follow lambda below and refreshWouldFreeze, which fills m_wouldFreeze from the
    // running applications.
    m_wouldFreezeLine = plainLabel(QString(), this);
    m_wouldFreezeLine->setProperty("secondary", true);
    // Until the first refresh the line shows no application.
    follow([this] {
        const QString text = WouldFreeze::text(m_manager.config().freezeAllApps, m_wouldFreeze);
        if (m_wouldFreezeLine->text() != text) {
            m_wouldFreezeLine->setText(text);
        }
    });

    return section(
        QStringLiteral("Lid-close actions"),
        QStringLiteral(
            "Apps on the list above are stopped with SIGSTOP while the lid is closed and resumed "
            "when it opens. With \"Freeze every other app\" on (off by default), every other Dock "
            "app is stopped too, except agent apps, Apple apps, Docker Desktop and built-in "
            "protected apps (editors, terminals, browsers, AI apps, password managers, local "
            "databases, Tailscale, local model servers, and meeting, recording and dictation apps "
            "such as Zoom, Teams, Webex, Wispr Flow, Granola, Otter, OBS and Loom). Agent apps "
            "are never frozen. The display brightness and keyboard backlight are saved, set to "
            "zero and restored when the lid opens. If Wyndlark is not running when you open the "
            "lid, press the brightness-up key."),
        {
            notice,
            toggle(QStringLiteral("Turn off the display and keyboard backlight"),
                   &Config::darkenDisplayOnLidClose),
            refusals,
            bundleList(QStringLiteral("Freeze while the lid is closed"), &Config::freezeList),
            toggle(QStringLiteral("Freeze every other app while the lid is closed"),
                   &Config::freezeAllApps),
            m_wouldFreezeLine,
            toggle(QStringLiteral("Pause Docker Desktop when no containers are running"),
                   &Config::dockerRule),
            note(QStringLiteral(
                "Off by default. When on, Docker Desktop is paused only if a second check right "
                "before the pause still finds no running container; a container that starts in "
                "that last moment is paused with it.")),
            toggle(QStringLiteral("Mute audio on lid close"), &Config::muteOnLidClose),
            note(QStringLiteral(
                "On Mac laptops with Apple silicon or a T2 chip, closing the lid disconnects the "
                "built-in microphone in hardware. Recording a meeting with the lid closed needs "
                "AirPods or an external mic.")),
            toggle(QStringLiteral("Low Power Mode while the lid is closed"),
                   &Config::lowPowerOnLidClose),
        });
}

// The idle stepper moves from 5 to 120 minutes in 5-minute steps. It is shown only while ending on
// idle agents is on.
QWidget* SettingsForm::agentSection() {
    auto* idle = new SettingsStepper(
        QStringLiteral("Idle time before ending"), PowerFloors::kIdleMin, PowerFloors::kIdleMax,
        PowerFloors::kStep,
        [](int minutes) { return QString::number(minutes) + QStringLiteral("\u00A0min"); }, this);
    // Each step stores the minutes as a qint64 through the editor; the follow lambda then shows
    // the stored value.
    connect(idle, &SettingsStepper::stepped, this,
            [this](int minutes) { m_editor.set(&Config::agentIdleMinutes, qint64{minutes}); });
    follow([this, idle] {
        // A stored value outside the range shows clamped; for example, 200 shows as 120 without
        // changing the configuration.
        idle->setValue(static_cast<int>(PowerFloors::idleMinutesShown(m_manager.config())));
        idle->setVisible(m_manager.config().endWhenAgentsIdle);
    });
    return section(
        QStringLiteral("Agent apps"),
        QStringLiteral(
            "Agent apps are never frozen or throttled. Editors, AI apps, terminals, browsers, "
            "password managers, local databases, Tailscale, local model servers, and meeting, "
            "recording and dictation apps are also protected from the automatic lid-close scope "
            "even when they are not listed here; adding one to the freeze list above overrides "
            "that."),
        {
            bundleList(QStringLiteral("Never throttle or freeze"), &Config::agentList),
            toggle(QStringLiteral("Turn App Nap off for these apps during a session"),
                   &Config::disableAppNapForAgents),
            note(QStringLiteral("Writes NSAppSleepDisabled = YES into each listed app's "
                                "preferences when a session starts and puts the previous value "
                                "back when it ends.")),
            toggle(QStringLiteral("End the session when Claude Code and Codex go idle"),
                   &Config::endWhenAgentsIdle),
            idle,
            note(QStringLiteral(
                "An agent counts as active while it runs a command or saves a step of its chat. A "
                "wait with neither, such as a long reply or a slow connector, counts as idle, so "
                "keep the time above your longest wait. Wyndlark checks once a minute and never "
                "keeps the Mac awake past the end time you set.")),
        });
}

// Both steppers apply PowerFloors' rules inside a single edit, so a move that drags the other
// floor is one configuration write. The follow lambda then shows both stored floors.
QWidget* SettingsForm::powerSection() {
    const auto percent = [](int value) { return QString::number(value) + "%"; };
    auto* lowPower =
        new SettingsStepper(QStringLiteral("Low Power Mode below"), 0, PowerFloors::kLowPowerMax,
                            PowerFloors::kStep, percent, this);
    auto* end = new SettingsStepper(QStringLiteral("End session below"), 0, PowerFloors::kEndMax,
                                    PowerFloors::kStep, percent, this);
    connect(lowPower, &SettingsStepper::stepped, this, [this](int value) {
        // Example: Low Power Mode at 20 and end at 15. Stepping down to 15 meets the end floor,
        // which drops to 10. Stepping to 5 with the end at 5 leaves no room, so the end goes to 0.
        m_editor.edit([value](Config& config) { PowerFloors::setLowPowerFloor(config, value); });
    });
    connect(end, &SettingsStepper::stepped, this, [this](int value) {
        // Example: end at 15 and Low Power Mode at 20. Stepping the end to 20 pushes Low Power
        // Mode to 25. Ending at 95 with Low Power Mode at 100 changes nothing else.
        m_editor.edit([value](Config& config) { PowerFloors::setEndFloor(config, value); });
    });
    follow([this, lowPower, end] {
        lowPower->setValue(static_cast<int>(m_manager.config().lowPowerFloor));
        end->setValue(static_cast<int>(m_manager.config().endFloor));
    });
    auto* caption = note(QStringLiteral("0 turns the battery end off. The end floor stays below "
                                        "the Low Power Mode floor. Moving one onto the other "
                                        "moves it along."));
    return section(
        QStringLiteral("Battery and thermal"), QString(),
        {
            lowPower,
            end,
            caption,
            toggle(QStringLiteral("Thermal rules (Low Power Mode when hot, end when critical)"),
                   &Config::thermalRules),
        });
}

// Uses the given network probes when the inputs carry them, else the live ones. m_network is kept
// for password reloads and rechecks.
QWidget* SettingsForm::networkSection(const SettingsFormInputs& inputs) {
    m_network = new NetworkSection({m_manager, m_editor, inputs.secrets, inputs.location, m_hub,
                                    inputs.network ? *inputs.network : NetworkProbes::live(),
                                    m_reduceMotion},
                                   this);
    // Its note on the hotspot's password and Location stands beside those rows, not at the foot
    // of the tmux rows.
    return section(QStringLiteral("Network failover"), QString(), {m_network});
}

// The section takes ownership of the model, which writes through the same editor as the rest of
// the form.
QWidget* SettingsForm::phoneAlertsSection(const SettingsFormInputs& inputs) {
    auto model = std::make_unique<PhoneAlertsModel>(m_editor, inputs.alerts, inputs.detectHandle,
                                                    inputs.checkAutomation);
    return section(QString::fromLatin1(PhoneAlertsSection::kTitle), PhoneAlertsSection::footer(),
                   {new PhoneAlertsSection(m_manager, std::move(model), m_reduceMotion, this)});
}

// A missing helper transport or registration is replaced with the standard XPC transport and the
// daemon registration before the removal model is built.
QWidget* SettingsForm::appSection(const SettingsFormInputs& inputs) {
    std::shared_ptr<const HelperTransport> transport = inputs.helperTransport;
    if (!transport) {
        transport = std::make_shared<XPCHelperTransport>(XPCHelperTransport::standard());
    }
    std::shared_ptr<const LoginItemServicing> registration = inputs.helperRegistration;
    if (!registration) {
        registration = std::make_shared<SMAppServiceHelperDaemon>();
    }
    auto* rows = new AppSection(
        AppSectionInputs{
            .manager = m_manager,
            .editor = m_editor,
            .loginItem = m_loginItem,
            .updates = inputs.updates,
            .openSetup = inputs.openSetup,
            .removal =
                std::make_unique<HelperRemovalModel>(std::move(transport), std::move(registration)),
            .configPath = inputs.configFile.path(),
            .buildLabel = inputs.buildLabel,
            .reduceMotion = m_reduceMotion,
        },
        this);
    return section(QString::fromLatin1(AppSection::kTitle), QString(), {rows});
}

// Wraps the rows in a titled column. Rows were created with the form as parent and are reparented
// into the box. A footer is added only when non-empty, as small secondary text.
QWidget* SettingsForm::section(const QString& title, const QString& footer,
                               const std::vector<QWidget*>& rows) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = plainLabel(title, box);
    QFont font = heading->font();
    font.setWeight(Theme::titleWeight);
    heading->setFont(font);
    heading->setAccessibleName(title);
    column->addWidget(heading);
    for (QWidget* row : rows) {
        row->setParent(box);
        column->addWidget(row);
    }
    if (!footer.isEmpty()) {
        auto* below = plainLabel(UnitSpacing::keepTogether(footer), box);
        below->setProperty("secondary", true);
        QFont small = below->font();
        small.setPixelSize(11);
        below->setFont(small);
        column->addWidget(below);
    }
    return box;
}

QWidget* SettingsForm::toggle(const QString& label, bool Config::*field) {
    auto* row = new LimeSwitchRow(label, m_reduceMotion, this);
    LimeSwitch& control = row->toggle();
    // Only a click edits: a refresh moves the switch without one.
    connect(&control, &QAbstractButton::clicked, this,
            [this, field](bool checked) { m_editor.set(field, checked); });
    // `control` belongs to the row, a child of the form, so the reference holds as long as the
    // refresher can run.
    follow([this, field, &control] {
        if (control.isChecked() != m_manager.config().*field) {
            control.setChecked(m_manager.config().*field);
        }
    });
    return row;
}

QWidget* SettingsForm::note(const QString& text) {
    auto* label = plainLabel(text, this);
    label->setProperty("secondary", true);
    return label;
}

// The add callback skips an identifier already in the list; the remove callback drops every copy.
// The editor is kept in m_lists so launches and terminations can refresh its names.
BundleListEditor* SettingsForm::bundleList(const QString& title, QStringList Config::*field) {
    auto* editor = new BundleListEditor(
        title,
        [this, field](const QString& bundleId) {
            // The captured reference to `bundleId` is used only inside this edit call.
            m_editor.edit([&](Config& config) {
                if (!(config.*field).contains(bundleId)) {
                    (config.*field).append(bundleId);
                }
            });
        },
        [this, field](const QString& bundleId) {
            m_editor.edit([&](Config& config) { (config.*field).removeAll(bundleId); });
        },
        this);
    m_lists.push_back(editor);
    follow([this, field, editor] { editor->setItems(m_manager.config().*field); });
    return editor;
}

// Runs the refresher once at once, so the widget starts with the stored value, then keeps it for
// every later configChanged.
void SettingsForm::follow(std::function<void()> refresh) {
    refresh();
    m_refreshers.push_back(std::move(refresh));
}

// Refreshers run first, then the would-freeze line, then the comparisons with the previous
// configuration.
void SettingsForm::configChanged() {
    for (const auto& refresh : m_refreshers) {
        refresh();
    }
    refreshWouldFreeze();
    const Config& now = m_manager.config();
    // Every input of the floor rules: a running session weighs them again at once instead of
    // waiting for the battery's or the lid's next change.
    const bool floorRulesChanged = now.lowPowerOnLidClose != m_seen.lowPowerOnLidClose ||
                                   now.lowPowerFloor != m_seen.lowPowerFloor ||
                                   now.endFloor != m_seen.endFloor ||
                                   now.thermalRules != m_seen.thermalRules;
    const bool agentModeChanged = now.endWhenAgentsIdle != m_seen.endWhenAgentsIdle;
    // Compared after trimming, so "Home " and "Home" count as the same hotspot.
    const bool hotspotChanged = now.hotspotSSID.trimmed() != m_seen.hotspotSSID.trimmed();
    // Stored before the notifications, so the next change compares against this configuration.
    m_seen = now;
    if (hotspotChanged) {
        m_network->password().recheckPassword();
    }
    if (m_hub != nullptr && floorRulesChanged) {
        m_hub->powerChanged();
    }
    if (m_hub != nullptr && agentModeChanged) {
        m_hub->agentModeChanged();
    }
}

// Recomputes the names from the running applications and the form's own identifier. It keeps them
// in m_wouldFreeze for the lid section's refresher and updates the line only when its text
// differs.
void SettingsForm::refreshWouldFreeze() {
    const Config& config = m_manager.config();
    m_wouldFreeze = WouldFreeze::names(config, Freezer::runningApps(), AppBundle::ownIdentifier());
    const QString text = WouldFreeze::text(config.freezeAllApps, m_wouldFreeze);
    if (m_wouldFreezeLine->text() != text) {
        m_wouldFreezeLine->setText(text);
    }
}

} // namespace wyndlark::ui
