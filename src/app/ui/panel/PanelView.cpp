/*
 * Builds the menu-bar panel as one column: a header with the orb, wordmark and status, an update
 * card, the controls (timer card, preset picker, option switches, notices, and Start or the
 * running area), then a footer. Everything the panel shows is set in `sync`, which runs once at
 * construction and again on each change signal of the source, its status, location and update
 * objects, and on a new selection. `sync` re-reads one `PanelSnapshot` and passes it on. The
 * update card and the controls are never both visible. The picker, notices and update card are
 * rebuilt only when their content differs, after which the Tab chain is reordered. The hold-to-end
 * bar is created on the first show.
 */
#include "app/ui/panel/PanelView.h"

#include "app/network/LocationPermission.h"
#include "app/shell/status/StatusSource.h"
#include "app/shell/updates/UpdateCoordinator.h"
#include "app/ui/brand/Glow.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Shapes.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/brand/wordmark/Wordmark.h"
#include "app/ui/components/BrandSegmented.h"
#include "app/ui/components/CarbonBlock.h"
#include "app/ui/components/FocusRing.h"
#include "app/ui/components/HoldToEndBar.h"
#include "app/ui/components/LimeSwitch.h"
#include "app/ui/components/PanelCell.h"
#include "app/ui/components/PanelPresets.h"
#include "app/ui/components/StatusDot.h"
#include "app/ui/components/Symbols.h"
#include "app/ui/components/UnitSpacing.h"
#include "app/ui/menu/StatusMenu.h"
#include "app/ui/orb/OrbeMotor.h"
#include "app/ui/orb/ZuvuOrb.h"
#include "app/ui/panel/PanelSource.h"
#include "app/ui/panel/PanelTimerCard.h"
#include "platform/OpenedURLs.h"
#include "runtime/MainThread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

namespace wyndlark::ui {

namespace {

// Works on a copy of the font, so the caller's font is untouched; the size is set in pixels, not
// points.
QFont sized(QFont font, int size, QFont::Weight weight) {
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

// A text of the panel: plain, in the colour of its role, resolved for the look it is drawn in.
QLabel* text(const QString& content, int size, QFont::Weight weight, const char* role,
             QWidget* parent) {
    // The label gets no colour here. `colourLabels` later reads the `role` property and turns
    // "secondary" into the secondary text colour and every other role into the main one.
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(sized(label->font(), size, weight));
    label->setProperty("role", role);
    return label;
}

// A symbol drawn in a fixed square, hidden from assistive technologies.
class SymbolIcon final : public QWidget {
public:
    // `size` is the widget's fixed box and `side` is the square the symbol fills, centred in that
    // box, so the symbol can be smaller than its box (13 in 18 for the options). Mouse events pass
    // through to the row underneath.
    SymbolIcon(Symbol symbol, QSize size, double side, const ThemeColor& colour, QWidget* parent)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_side(side)
        , m_colour(colour) {
        setFixedSize(size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // The colour is resolved at each paint from the current look, so a change of appearance
    // repaints in the new colour without rebuilding the icon.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPointF centre = QRectF(rect()).center();
        Symbols::paint(painter, m_symbol,
                       QRectF(centre.x() - m_side / 2, centre.y() - m_side / 2, m_side, m_side),
                       m_colour.resolve(LookEnvironment::lookOf(*this).appearance));
    }

private:
    Symbol m_symbol;
    double m_side;
    ThemeColor m_colour;
};

// The panel's buttons: a title in one colour, with a symbol before or after it, on nothing or on
// the primary fill. The whole rectangle takes clicks.
class PanelButton final : public QAbstractButton {
public:
    // The defaults give a 13 px body-weight title in the text colour, centred, at least 28 high,
    // with no padding and no symbols.
    struct Style {
        int size = 13;
        QFont::Weight weight = Theme::bodyWeight;
        ThemeColor colour = Theme::text;
        Qt::Alignment alignment = Qt::AlignCenter;
        int minHeight = 28;
        double padding = 0;
        std::optional<Symbol> leading;
        std::optional<Symbol> trailing;
        // On `primaryFill` in a rounded rectangle of radius 14.
        bool filled = false;
        // Of the focus ring: the radius of the shape the button fills, or of the cell under it.
        double radius = 8;
    };

    // The accessible name follows the title. Tab focus only means a click does not give the button
    // focus. Unfilled centred buttons keep their preferred width, while filled or side-aligned
    // ones stretch across their row.
    PanelButton(const QString& title, Style style, QWidget* parent)
        : QAbstractButton(parent)
        , m_style(std::move(style)) {
        setText(title);
        setAccessibleName(title);
        setFont(sized(font(), m_style.size, m_style.weight));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(m_style.alignment == Qt::AlignCenter && !m_style.filled
                          ? QSizePolicy::Preferred
                          : QSizePolicy::Expanding,
                      QSizePolicy::Fixed);
    }

    // Nothing happens when the title is the same, which avoids a relayout on every `sync`.
    // `updateGeometry` is needed because `sizeHint` depends on the text.
    void setTitle(const QString& title) {
        if (title != text()) {
            setText(title);
            setAccessibleName(title);
            updateGeometry();
        }
    }

    // Width is the title's advance plus padding on both sides, plus `size + 5` for a leading
    // symbol and its gap, plus 11 + 8 for a trailing chevron and its gap, plus 2. For example, the
    // Settings button at size 12 with padding 6 gets its text width + 12 + 17 + 2. Height is the
    // larger of `minHeight` and the font's line height.
    [[nodiscard]] QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        double width = metrics.horizontalAdvance(text()) + 2 * m_style.padding;
        if (m_style.leading) {
            width += m_style.size + 5;
        }
        if (m_style.trailing) {
            width += 11 + 8;
        }
        return {static_cast<int>(std::ceil(width)) + 2,
                std::max(m_style.minHeight, static_cast<int>(std::ceil(metrics.height())))};
    }
    // A title is never cut.
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Painting goes in this order: the fill, then the trailing symbol at the right edge, then the
    // leading symbol and title, then the focus ring on top. The opacity set first dims all of it,
    // to 0.55 when disabled or 0.8 while pressed.
    void paintEvent(QPaintEvent*) override {
        const Appearance appearance = LookEnvironment::lookOf(*this).appearance;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) {
            painter.setOpacity(0.55);
        } else if (isDown()) {
            painter.setOpacity(0.8);
        }
        const QRectF whole(rect());
        if (m_style.filled) {
            painter.fillPath(Shapes::rounded(whole, 14), Theme::primaryFill.resolve(appearance));
        }
        // Padding applies only left and right, so the title stays vertically centred in the whole
        // height.
        QRectF inner = whole.adjusted(m_style.padding, 0, -m_style.padding, 0);
        const QColor colour = m_style.colour.resolve(appearance);
        if (m_style.trailing) {
            // An 11×11 chevron, vertically centred against the inner right edge. The inner
            // rectangle then stops 8 before it, so a long title cannot run under it.
            const QRectF symbol(inner.right() - 11, inner.center().y() - 5.5, 11, 11);
            Symbols::paint(painter, *m_style.trailing, symbol,
                           Theme::textSecondary.resolve(appearance));
            inner.setRight(symbol.left() - 8);
        }
        const QFontMetricsF metrics(font());
        double textWidth = metrics.horizontalAdvance(text());
        double left = inner.left();
        if (m_style.alignment & Qt::AlignHCenter) {
            // When centring, the leading symbol counts as part of the content, so symbol and title
            // are centred as one unit. With size 12, a 60-wide title centres a 77-wide block.
            const double content = textWidth + (m_style.leading ? m_style.size + 5 : 0);
            left = inner.center().x() - content / 2;
        }
        if (m_style.leading) {
            Symbols::paint(
                painter, *m_style.leading,
                QRectF(left, inner.center().y() - m_style.size / 2.0, m_style.size, m_style.size),
                colour);
            left += m_style.size + 5;
        }
        painter.setFont(font());
        painter.setPen(colour);
        // The text rectangle starts at `left` and is left-aligned inside it, so horizontal
        // placement comes from `left` computed above, not from Qt.
        painter.drawText(QRectF(left, inner.top(), inner.right() - left, inner.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
        if (hasFocus()) {
            FocusRing::paint(painter, whole, m_style.radius, appearance, m_style.filled);
        }
    }

private:
    Style m_style;
};

// A hairline under the option titles: it starts 40 pt in, under the titles, not the symbols.
class Divider final : public QWidget {
public:
    // One pixel high and stretching across, so the hairline runs the full width of the options
    // card.
    explicit Divider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The 40 matches an option row: 12 of margin, an 18-wide icon and 10 of spacing. The line
        // starts exactly under the titles and is half a pixel thick.
        painter.fillRect(QRectF(40, 0, width() - 40, 0.5),
                         Theme::hairline.resolve(LookEnvironment::lookOf(*this).appearance));
    }
};

// Used by Start and Download. The focus-ring radius of 14 matches the rounded fill drawn under the
// title.
PanelButton::Style filledStyle() {
    PanelButton::Style style;
    style.size = 15;
    style.weight = Theme::titleWeight;
    style.colour = Theme::onPrimary;
    style.minHeight = 44;
    style.filled = true;
    style.radius = 14;
    return style;
}

// Room either side of a small button's title, for the focus ring around it.
constexpr int kSmallPadding = 6;

// 12 pt, at least 28 high: the footer's and the notices' buttons.
PanelButton::Style smallStyle(const ThemeColor& colour, QFont::Weight weight) {
    // The minimum height stays at the default 28, and the padding leaves room for the focus ring.
    PanelButton::Style style;
    style.size = 12;
    style.weight = weight;
    style.colour = colour;
    style.padding = kSmallPadding;
    return style;
}

// Takes items from the front until the layout is empty. Each widget is hidden at once, so it
// vanishes from this frame, and is deleted later, so a widget whose own click led here is not
// destroyed while its signal runs. The layout item itself is deleted right away.
void clear(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
            widget->hide();
        }
        delete item;
    }
}

} // namespace

// Pairs a `Config` flag with its switch, so `sync` can set each switch from the config and a click
// can write the flag back.
struct PanelView::Option {
    bool Config::*key;
    LimeSwitch* toggle;
};

// `m_selected` starts from the config's initial selection and is kept only here. The source learns
// of it only through Start or Add.
PanelView::PanelView(PanelSource& source, PanelActions actions, bool onIsland,
                     runtime::Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
    , m_actions(std::move(actions))
    , m_onIsland(onIsland)
    , m_clock(clock)
    , m_selected(PanelSnapshot::initialSelection(source.config())) {
    // All of the panel's widgets and signal handlers must run on the main thread.
    runtime::assertMainThread();
    setFixedWidth(kWidth);
    // On the island, the panel stays transparent so the island's own background shows through, and
    // `paintEvent` then draws no tint.
    setAttribute(Qt::WA_TranslucentBackground, onIsland);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(header());
    column->addWidget(updateCard());

    m_controls = new QWidget(this);
    auto* controls = new QVBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(12);
    auto* timerBlock = new CarbonBlock(22, m_controls);
    auto* timerLayout = new QHBoxLayout(timerBlock);
    timerLayout->setContentsMargins(14, 14, 14, 14);
    // The timer card reads through `snapshot`, so it sees the same selection as the rest of the
    // panel.
    m_timer = new PanelTimerCard([this] { return snapshot(); }, m_clock, timerBlock);
    timerLayout->addWidget(m_timer);
    controls->addWidget(timerBlock);
    controls->addWidget(picker());
    controls->addWidget(optionsCard());
    // The notices block starts empty. `rebuildNotices` fills it and hides it whenever there are no
    // notices.
    m_notices = new CarbonBlock(14, m_controls);
    m_noticeRows = new QVBoxLayout(m_notices);
    m_noticeRows->setContentsMargins(12, 12, 12, 12);
    m_noticeRows->setSpacing(8);
    controls->addWidget(m_notices);
    controls->addWidget(primary());
    column->addWidget(m_controls);
    column->addWidget(footer());

    // Return starts, as the panel's default action, while Start can be pressed.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // While a session runs, Start is hidden. While `canStart` is false, it is disabled. In
            // both cases Return does nothing.
            if (m_start->isVisible() && m_start->isEnabled()) {
                m_start->click();
            }
        });
    }
    // The status menu's commands keep their shortcuts while the panel holds the keyboard.
    const std::pair<QKeySequence, std::function<void()> PanelActions::*> commands[] = {
        {StatusMenu::settingsShortcut(), &PanelActions::openSettings},
        {StatusMenu::quitShortcut(), &PanelActions::quit},
    };
    // Each command is a pointer to a member of `PanelActions`, so one loop binds both shortcuts.
    // An action left empty makes its shortcut do nothing.
    for (const auto& [sequence, command] : commands) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, command] {
            if (m_actions.*command) {
                (m_actions.*command)();
            }
        });
    }

    // Every change of the source, battery, charging or Wi-Fi goes through `sync`, which re-reads
    // the whole snapshot instead of patching single parts.
    connect(&m_source, &PanelSource::changed, this, &PanelView::sync);
    StatusSource& status = m_source.status();
    for (const auto signal : {&StatusSource::batteryPercentChanged,
                              &StatusSource::isChargingChanged, &StatusSource::wifiSSIDChanged}) {
        connect(&status, signal, this, &PanelView::sync);
    }
    // Location permission and updates are optional, and are followed only when the source provides
    // them.
    if (LocationPermission* location = m_source.location()) {
        connect(location, &LocationPermission::authorizationStatusChanged, this, &PanelView::sync);
    }
    if (UpdateCoordinator* updates = m_source.updates()) {
        for (const auto signal :
             {&UpdateCoordinator::isInstallingChanged, &UpdateCoordinator::updateFailedChanged,
              &UpdateCoordinator::sessionActiveChanged, &UpdateCoordinator::policyChanged}) {
            connect(updates, signal, this, &PanelView::sync);
        }
    }
    // The first `sync` gives every control its state before the panel is ever shown.
    sync();
}

PanelView::~PanelView() = default;

PanelView* PanelView::forIsland(PanelSource& source, PanelActions actions) {
    // The island panel has no parent and runs on the live clock.
    return new PanelView(source, std::move(actions), true, runtime::Clock::live());
}

PanelSnapshot PanelView::snapshot() const {
    // Combines what the source holds with the panel's own selection.
    return PanelSnapshot::read(m_source, m_selected);
}

QSize PanelView::sizeHint() const {
    // The width is fixed, so the hint is always `kWidth` wide and as tall as the layout needs at
    // that width.
    return {kWidth, heightForWidth(kWidth)};
}

int PanelView::heightForWidth(int) const {
    // The argument is ignored: the panel never lays out at any width but `kWidth`.
    return layout()->totalHeightForWidth(kWidth);
}

QWidget* PanelView::header() {
    auto* row = new QWidget(this);
    row->setMinimumHeight(28);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    // The orb lives on the panel itself, over a slot in the row, so that its aura spills beyond
    // the row instead of being cut at its edges.
    m_orbSlot = new QWidget(row);
    m_orbSlot->setFixedSize(26, 26);
    // The filter reports the slot's moves, resizes and shows, so `eventFilter` can keep the orb on
    // top of it.
    m_orbSlot->installEventFilter(this);
    line->addWidget(m_orbSlot, 0, Qt::AlignVCenter);
    // The orb is parented to the panel, not to the row, and is not in any layout. Its position
    // comes only from `eventFilter`.
    m_headerOrb = new ZuvuOrb(ZuvuOrb::Options{26, OrbPhase::idle, 1.9, true}, m_clock,
                              OrbeMotor::shared(), this);
    line->addWidget(new Wordmark(20, row), 0, Qt::AlignVCenter);
    line->addStretch(1);
    auto* status = new QWidget(row);
    auto* group = new QHBoxLayout(status);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(2);
    m_statusDot = new StatusDot(status);
    group->addWidget(m_statusDot, 0, Qt::AlignVCenter);
    // The status text stays on one line and follows the status dot.
    m_statusText = text(QString(), 12, Theme::bodyWeight, "secondary", status);
    m_statusText->setWordWrap(false);
    group->addWidget(m_statusText, 0, Qt::AlignVCenter);
    line->addWidget(status, 0, Qt::AlignVCenter);
    return row;
}

QWidget* PanelView::updateCard() {
    m_updateCard = new CarbonBlock(22, this);
    m_updateContent = new QVBoxLayout(m_updateCard);
    m_updateContent->setContentsMargins(14, 14, 14, 14);
    m_updateContent->setSpacing(12);
    // Hidden until `rebuildUpdateCard` finds a screen to show.
    m_updateCard->hide();
    return m_updateCard;
}

// Visibility is set on every call. The content is rebuilt only when the screen changes. A hidden
// card counts as no screen, so going from updating to hidden and back builds a fresh card with a
// new orb.
void PanelView::rebuildUpdateCard(const PanelSnapshot& snapshot) {
    const bool shown = snapshot.showsUpdateCard();
    m_updateCard->setVisible(shown);
    // The update card takes the place of all the controls, so only the header, this card and the
    // footer remain.
    m_controls->setVisible(!shown);
    const std::optional<UpdateRules::Screen> screen =
        shown ? snapshot.updateScreen : std::optional<UpdateRules::Screen>();
    if (screen == m_updateShown) {
        return;
    }
    m_updateShown = screen;
    clear(*m_updateContent);
    if (!screen) {
        return;
    }
    QString title;
    QString line;
    if (*screen == UpdateRules::Screen::updating) {
        auto* frame = new QWidget(m_updateCard);
        frame->setFixedSize(116, 116);
        auto* orb = new ZuvuOrb(ZuvuOrb::Options{52, OrbPhase::loading, 1.75, false}, m_clock,
                                OrbeMotor::shared(), frame);
        // Centres the orb in its 116 square: (116 − width) / 2 on each axis.
        orb->move((116 - orb->width()) / 2, (116 - orb->height()) / 2);
        m_updateContent->addWidget(frame, 0, Qt::AlignHCenter);
        title = tr("Updating Wyndlark…");
        line = tr("It reopens by itself in a moment. A session you asked for starts right after.");
    } else {
        title = tr("This version is out of date");
        line = tr("Wyndlark could not update by itself. Download the latest version to keep "
                  "using it.");
    }
    QLabel* heading = text(title, 15, Theme::titleWeight, "text", m_updateCard);
    heading->setAlignment(Qt::AlignHCenter);
    m_updateContent->addWidget(heading);
    QLabel* body = text(line, 12, Theme::bodyWeight, "secondary", m_updateCard);
    body->setAlignment(Qt::AlignHCenter);
    m_updateContent->addWidget(body);
    // Assistive technologies read the card as one name: the title, a space, then the line.
    QString spoken = title + QLatin1Char(' ') + line;
    if (*screen == UpdateRules::Screen::outdated) {
        auto* download = new PanelButton(tr("Download Wyndlark"), filledStyle(), m_updateCard);
        connect(download, &QAbstractButton::clicked, this, [this] {
            if (const UpdateCoordinator* updates = m_source.updates()) {
                // What opening the page gives is not looked at: there is nothing else to offer.
                (void)platform::OpenedURLs::open(updates->downloadURL());
            }
        });
        m_updateContent->addWidget(download);
    }
    // Every item here is a widget: the frame, the heading, the body and the Download button. They
    // are shown at once because the card may already be visible.
    for (int i = 0; i < m_updateContent->count(); ++i) {
        m_updateContent->itemAt(i)->widget()->show();
    }
    m_updateCard->setAccessibleName(spoken);
    // New labels get their role colour now, not only at the next paint.
    colourLabels();
}

QWidget* PanelView::picker() {
    auto* picker = new QWidget(m_controls);
    m_pickerColumn = new QVBoxLayout(picker);
    m_pickerColumn->setContentsMargins(0, 0, 0, 0);
    m_pickerColumn->setSpacing(6);
    // The segmented control is made before the custom cell is added. `rebuildPicker` inserts it at
    // index 0, so it stays at the top on every later rebuild as well.
    rebuildPicker();

    auto* cell = new PanelCell(12, picker);
    auto* inside = new QHBoxLayout(cell);
    inside->setContentsMargins(0, 0, 0, 0);
    PanelButton::Style customStyle;
    customStyle.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    customStyle.minHeight = 32;
    customStyle.padding = 12;
    customStyle.trailing = Symbol::chevron;
    customStyle.radius = 12;
    auto* custom = new PanelButton(tr("Custom time"), customStyle, cell);
    m_custom = custom;
    // The button only calls `customTime`; what opens comes from that action.
    custom->setAccessibleDescription(tr("Opens the time boxes in the menu bar"));
    connect(custom, &QAbstractButton::clicked, this, [this] {
        if (m_actions.customTime) {
            m_actions.customTime();
        }
    });
    inside->addWidget(custom);
    m_pickerColumn->addWidget(cell);
    return picker;
}

void PanelView::rebuildPicker() {
    const Config& config = m_source.config();
    std::vector<double> values = PanelPresets::segments(config.presets, config.defaultPreset);
    // A rebuild happens only when the preset values change. Otherwise `sync` just moves the
    // selection on the existing control.
    if (m_segments && values == m_segmentValues) {
        return;
    }
    m_segmentValues = values;
    if (m_segments) {
        m_segments->hide();
        // The old control is hidden at once and deleted later, since its own `selected` signal may
        // be what led here.
        m_segments->deleteLater();
    }
    std::vector<QVariant> variants;
    for (const double value : values) {
        variants.emplace_back(value);
    }
    m_segments = new BrandSegmented(
        std::move(variants), QVariant(m_selected),
        [](const QVariant& value) { return PanelPresets::label(value.toDouble(), QLocale()); },
        LookEnvironment::lookOf(*this).reduceMotion, m_pickerColumn->parentWidget());
    connect(m_segments, &BrandSegmented::selected, this,
            [this](const QVariant& value) { select(value.toDouble()); });
    m_pickerColumn->insertWidget(0, m_segments, 0, Qt::AlignHCenter);
    m_segments->show();
}

void PanelView::select(double seconds) {
    // Picking the segment already selected does nothing. Any other pick runs `sync`, so the timer
    // card, the Add title and the Start hint follow the new value.
    if (seconds != m_selected) {
        m_selected = seconds;
        sync();
    }
}

QWidget* PanelView::optionsCard() {
    // The titles are source strings for `tr` and are translated as each row is built.
    static constexpr struct {
        const char* title;
        Symbol symbol;
        bool Config::*key;
    } kOptions[] = {
        {"End when agents are idle", Symbol::sleepingMoon, &Config::endWhenAgentsIdle},
        {"Mute on lid close", Symbol::slashedSpeaker, &Config::muteOnLidClose},
        {"Darken the display", Symbol::display, &Config::darkenDisplayOnLidClose},
        {"Low Power Mode", Symbol::halfBattery, &Config::lowPowerOnLidClose},
    };
    auto* card = new PanelCell(18, m_controls);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const bool reduceMotion = LookEnvironment::lookOf(*this).reduceMotion;
    for (const auto& option : kOptions) {
        // `m_options` grows inside this loop, so the first row has no divider and every later row
        // gets one above it.
        if (!m_options.empty()) {
            rows->addWidget(new Divider(card));
        }
        const QString title = tr(option.title);
        auto* row = new QWidget(card);
        row->setMinimumHeight(36);
        row->setAccessibleName(title);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 0, 12, 0);
        line->setSpacing(10);
        line->addWidget(new SymbolIcon(option.symbol, QSize(18, 18), 13, Theme::textSecondary, row),
                        0, Qt::AlignVCenter);
        QLabel* label = text(title, 13, Theme::bodyWeight, "text", row);
        label->setWordWrap(false);
        line->addWidget(label, 0, Qt::AlignVCenter);
        line->addStretch(1);
        auto* toggle = new LimeSwitch(title, reduceMotion, row);
        line->addWidget(toggle, 0, Qt::AlignVCenter);
        const auto key = option.key;
        // The click's new state is written into the config through the source. `sync` then sets
        // the switch back to whatever the source holds.
        connect(toggle, &QAbstractButton::clicked, this, [this, key](bool on) {
            m_source.update([key, on](Config& config) { config.*key = on; });
            // The switch shows what the source holds, whatever it made of the change.
            sync();
        });
        rows->addWidget(row);
        m_options.push_back({key, toggle});
    }
    return card;
}

void PanelView::rebuildNotices() {
    const QList<PanelNotice> notices = m_source.notices();
    // Visibility is set on every call. The rows are rebuilt only when the notice list differs from
    // the one shown.
    m_notices->setVisible(!notices.isEmpty());
    if (notices == m_noticesShown) {
        return;
    }
    m_noticesShown = notices;
    clear(*m_noticeRows);
    for (const PanelNotice& notice : notices) {
        auto* row = new QWidget(m_notices);
        row->setAccessibleName(notice.text);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(
            new SymbolIcon(Symbol::warningTriangle, QSize(14, 16), 12, Theme::warning, row), 0,
            Qt::AlignTop);
        QLabel* label =
            text(UnitSpacing::keepTogether(notice.text), 12, Theme::bodyWeight, "text", row);
        // The text takes what the symbol and the button leave, however long a name in it is.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(label, 1, Qt::AlignTop);
        // A button appears only when a notice has both a title and an action.
        if (notice.actionTitle && notice.action) {
            auto* button = new PanelButton(*notice.actionTitle,
                                           smallStyle(Theme::warning, QFont::DemiBold), row);
            // The action is copied into the handler, so it outlives the notice list, which is
            // replaced on the next rebuild.
            const PanelNotice::Action action = *notice.action;
            connect(button, &QAbstractButton::clicked, this, [this, action] {
                // Relaunch and stop-waiting actions carry their browser or output. Any other kind
                // of action asks for location access.
                if (const auto* relaunch = action.as<PanelNotice::RelaunchBrowser>()) {
                    if (m_actions.relaunchBrowser) {
                        m_actions.relaunchBrowser(relaunch->browser);
                    }
                } else if (const auto* stop = action.as<PanelNotice::StopWaiting>()) {
                    if (m_actions.stopWaiting) {
                        m_actions.stopWaiting(stop->output);
                    }
                } else if (m_actions.allowLocation) {
                    m_actions.allowLocation();
                }
            });
            line->addWidget(button, 0, Qt::AlignTop);
        }
        m_noticeRows->addWidget(row);
        // A child added to a shown widget would otherwise wait for the event loop to show.
        row->show();
    }
    colourLabels();
}

QWidget* PanelView::primary() {
    auto* primary = new QWidget(m_controls);
    auto* column = new QVBoxLayout(primary);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* start = new PanelButton(tr("Start"), filledStyle(), primary);
    m_start = start;
    connect(start, &QAbstractButton::clicked, this, [this] {
        // A selection of zero or less starts nothing, and neither does a missing action.
        if (m_actions.start && m_selected > 0) {
            m_actions.start(runtime::Seconds(m_selected));
        }
    });
    column->addWidget(start);

    m_running = new QWidget(primary);
    auto* running = new QVBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(8);
    auto* cell = new PanelCell(14, m_running);
    auto* inside = new QHBoxLayout(cell);
    inside->setContentsMargins(0, 0, 0, 0);
    PanelButton::Style addStyle;
    addStyle.weight = QFont::DemiBold;
    addStyle.minHeight = 36;
    addStyle.radius = 14;
    // Starts with no title. `sync` sets it from the snapshot's `addTitle`.
    m_add = new PanelButton(QString(), addStyle, cell);
    m_add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (m_actions.extend && m_selected > 0) {
            m_actions.extend(runtime::Seconds(m_selected));
        }
    });
    inside->addWidget(m_add);
    running->addWidget(cell);
    // Stays empty until the first show, when `showEvent` places the hold-to-end bar here.
    m_holdSlot = new QVBoxLayout();
    m_holdSlot->setContentsMargins(0, 0, 0, 0);
    running->addLayout(m_holdSlot);
    column->addWidget(m_running);
    return primary;
}

QWidget* PanelView::footer() {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    PanelButton::Style settingsStyle = smallStyle(Theme::textSecondary, Theme::bodyWeight);
    settingsStyle.leading = Symbol::gear;
    // A gear before the title, with 6 of padding on each side for the focus ring.
    auto* settings = new PanelButton(tr("Settings"), settingsStyle, row);
    m_settings = settings;
    connect(settings, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openSettings) {
            m_actions.openSettings();
        }
    });
    line->addWidget(settings);
    line->addStretch(1);
    m_quit = new PanelButton(tr("Quit"), smallStyle(Theme::textSecondary, Theme::bodyWeight), row);
    connect(m_quit, &QAbstractButton::clicked, this, [this] {
        if (m_actions.quit) {
            m_actions.quit();
        }
    });
    line->addWidget(m_quit);
    return row;
}

void PanelView::sync() {
    // One snapshot feeds every part below, so all of them show the same moment.
    const PanelSnapshot now = snapshot();
    const QLocale locale;
    m_headerOrb->setPhase(now.orbPhase());
    m_statusDot->setActive(now.isActive());
    m_statusText->setText(now.statusText());
    m_statusText->parentWidget()->setAccessibleName(now.statusText());
    rebuildUpdateCard(now);

    // The picker is rebuilt before the selection is set, so the selection lands on the control
    // that is actually shown.
    rebuildPicker();
    m_segments->setSelection(QVariant(m_selected));
    m_segments->setAccessibleName(now.pickerLabel());
    const Config& config = m_source.config();
    for (const Option& option : m_options) {
        // Only a click reports a change: following the source tells nobody.
        option.toggle->setChecked(config.*option.key);
    }
    rebuildNotices();

    // Start and the running area swap on `isActive`: Start before a session, Add and the hold bar
    // during one.
    m_start->setVisible(!now.isActive());
    m_running->setVisible(now.isActive());
    // While a start is under way, the button reads "Starting…".
    static_cast<PanelButton*>(m_start)->setTitle(now.isStarting ? tr("Starting…") : tr("Start"));
    m_start->setEnabled(now.canStart());
    m_start->setAccessibleDescription(now.startHint(QLocale()));
    static_cast<PanelButton*>(m_add)->setTitle(now.addTitle(locale));
    m_quit->setVisible(now.offersQuit());
    // Reads the snapshot again, so the card matches the rest of the panel after this change.
    m_timer->refresh();
    // Rebuilds above may have replaced controls, so the chain is set again after every `sync`.
    orderTabs();
    // Sections appear and disappear, which changes the height `heightForWidth` reports.
    updateGeometry();
}

void PanelView::orderTabs() {
    // Controls made after the others (a new picker, the notices' buttons, the hold-to-end bar)
    // would come last in the chain: Tab goes top to bottom and left to right instead, as the
    // panel reads. Hidden ones are passed over.
    std::vector<QWidget*> order;
    // The update card's buttons (Download when out of date) come first, as the card sits above the
    // controls.
    for (QAbstractButton* button : m_updateCard->findChildren<QAbstractButton*>()) {
        order.push_back(button);
    }
    // One stop for each segment, in the order of the preset values.
    for (std::size_t i = 0; i < m_segmentValues.size(); ++i) {
        order.push_back(&m_segments->segment(i));
    }
    order.push_back(m_custom);
    for (const Option& option : m_options) {
        order.push_back(option.toggle);
    }
    for (QAbstractButton* button : m_notices->findChildren<QAbstractButton*>()) {
        order.push_back(button);
    }
    order.push_back(m_start);
    order.push_back(m_add);
    if (m_holdBar) {
        order.push_back(m_holdBar);
    }
    order.push_back(m_settings);
    order.push_back(m_quit);
    // Chains each control to the next, giving Qt an explicit order from first to last.
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

bool PanelView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_orbSlot && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                 event->type() == QEvent::Show)) {
        // Moves the orb to the slot's top-left corner, mapped into the panel's coordinates. The
        // event still goes on to the base filter.
        m_headerOrb->move(m_orbSlot->mapTo(this, QPoint(0, 0)));
    }
    return QWidget::eventFilter(watched, event);
}

void PanelView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The hold bar is built only once, on the first show.
    if (!m_holdBar) {
        // Made once the panel is shown, when it animates on the animator of the window it is in.
        m_holdBar = new HoldToEndBar(
            m_clock, LookEnvironment::of(*this).animator(),
            LookEnvironment::lookOf(*this).reduceMotion,
            [this] {
                if (m_actions.end) {
                    m_actions.end();
                }
            },
            m_running);
        m_holdSlot->addWidget(m_holdBar);
        m_holdBar->show();
        // The new bar joins the Tab chain between Add and Settings.
        orderTabs();
    }
    // The panel holds the keyboard itself as it opens, so that its window does not hand the
    // focus to its first control: no control shows the focus until Tab brings it to the first.
    if (!isAncestorOf(QApplication::focusWidget())) {
        setFocus(Qt::OtherFocusReason);
    }
    // Each showing brings the notices and details up to date.
    m_source.refresh();
}

void PanelView::colourLabels() {
    // Covers every label in the panel, including those in rebuilt notices and the update card. The
    // look is resolved per label.
    for (QLabel* label : findChildren<QLabel*>()) {
        const Appearance appearance = LookEnvironment::lookOf(*label).appearance;
        const QByteArray role = label->property("role").toByteArray();
        const QColor colour =
            (role == "secondary" ? Theme::textSecondary : Theme::text).resolve(appearance);
        QPalette palette = label->palette();
        // The palette is set only when the colour changes. This runs from `paintEvent`, and
        // setting a palette that has not changed would only cause another repaint.
        if (palette.color(QPalette::WindowText) != colour) {
            palette.setColor(QPalette::WindowText, colour);
            label->setPalette(palette);
        }
    }
}

void PanelView::paintEvent(QPaintEvent*) {
    // Labels are recoloured first, so a change of appearance reaches them on the same paint.
    colourLabels();
    // On the island, nothing is drawn behind the controls, and the translucent background leaves
    // the island visible.
    if (m_onIsland) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Theme::panelTint.resolve(LookEnvironment::lookOf(*this).appearance));
}

} // namespace wyndlark::ui
