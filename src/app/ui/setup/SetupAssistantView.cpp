/*
 * Builds the setup window's content as one fixed-width column: a header, one PanelCell row per
 * entry of kSetupSteps, and a footer holding a note and Done. Each row's marker, note and button
 * are kept in m_rows so that refresh can rewrite them. refresh runs once at construction and again
 * on every inputsChanged from the assistant. It takes each step's state from SetupLogic and its
 * words from SetupTexts, and enables Done only when SetupLogic::isComplete holds. Row presses and
 * each showing start coroutines that reach the assistant through a QPointer; the view changes only
 * when the assistant reports new inputs.
 */
#include "app/ui/setup/SetupAssistantView.h"

#include "app/shell/setup/SetupAssistant.h"
#include "app/shell/setup/SetupLogic.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "app/ui/components/BrandButton.h"
#include "app/ui/components/PanelCell.h"
#include "app/ui/components/Symbols.h"
#include "app/ui/setup/SetupTexts.h"
#include "runtime/Spawn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace wyndlark::ui {

namespace {

// A step's state: a glowing lime disc with a check mark when done, an empty ring otherwise.
class SetupMarker final : public QWidget {
public:
    // The 22-pixel square leaves a 2-pixel margin around the 18-pixel disc, which the done state's
    // glow fills.
    explicit SetupMarker(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(22, 22);
    }
    void setState(SetupState state) {
        // refresh calls this on every change of inputs, even when the state is unchanged; each
        // call renames the widget for assistive technologies and repaints it.
        m_state = state;
        setAccessibleName(SetupTexts::markerLabel(state));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The appearance is resolved at every paint, so a switch between light and dark shows at
        // the next repaint without any state of its own.
        const Appearance appearance = LookEnvironment::lookOf(*this).appearance;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(2, 2, 18, 18);
        if (m_state == SetupState::done) {
            painter.setPen(Qt::NoPen);
            QColor glow = Theme::glow.resolve(appearance);
            // The glow keeps 45% of the theme colour's own alpha, so a translucent theme colour
            // stays proportionally fainter.
            glow.setAlphaF(glow.alphaF() * 0.45);
            painter.setBrush(glow);
            // The halo is the disc grown by 2 on each side, (0,0,22,22), which is the whole
            // widget. The accent disc drawn over it leaves only a 2-pixel rim of glow showing.
            painter.drawEllipse(disc.adjusted(-2, -2, 2, 2));
            painter.setBrush(Theme::accent.resolve(appearance));
            painter.drawEllipse(disc);
            // Inset by 4, the check mark sits in the middle 10×10 of the disc.
            Symbols::paint(painter, Symbol::checkMark, disc.adjusted(4, 4, -4, -4),
                           Theme::onAccent.resolve(appearance));
            // Returning here keeps the ring below from being drawn over a done marker.
            return;
        }
        QColor ring = Theme::textSecondary.resolve(appearance);
        ring.setAlphaF(ring.alphaF() * 0.6);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the 1.5 pen width so the stroke stays inside the 18-pixel disc instead of
        // being clipped at the widget's edge.
        painter.drawEllipse(disc.adjusted(0.75, 0.75, -0.75, -0.75));
    }

private:
    // Until setState runs, the marker paints as an empty ring and has no accessible name; the
    // constructor's first refresh sets both.
    SetupState m_state = SetupState::todo;
};

// Makes a word-wrapped label of the given pixel size and weight. PlainText keeps markup-like
// characters in the content from being read as rich text. Callers place the label in a layout
// themselves.
QLabel* text(const QString& content, int size, QFont::Weight weight, const char* role,
             QWidget* parent) {
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(size);
    font.setWeight(weight);
    label->setFont(font);
    // paintEvent reads this property back to pick the label's colour: "secondary", "warning", or
    // the plain text colour for anything else.
    label->setProperty("role", role);
    return label;
}

} // namespace

SetupAssistantView::SetupAssistantView(SetupAssistant& assistant, std::function<void()> finish,
                                       QWidget* parent)
    : QWidget(parent)
    , m_assistant(assistant)
    , m_finish(std::move(finish)) {
    // The width is fixed at kWidth; sizeHint derives the height from it.
    setFixedWidth(kWidth);
    // The window around it takes its size, and follows it as rows tick and lose their buttons.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    auto* header = new QVBoxLayout();
    header->setSpacing(4);
    header->setContentsMargins(0, 0, 0, 4);
    header->addWidget(text(QStringLiteral("Wyndlark setup"), 20, Theme::titleWeight, "text", this));
    header->addWidget(
        text(QStringLiteral("A few things to allow once, so Wyndlark can keep your Mac awake."), 13,
             Theme::bodyWeight, "secondary", this));
    column->addLayout(header);

    auto* rows = new QVBoxLayout();
    rows->setSpacing(8);
    // Rows are laid out in kSetupSteps order, and row registers each one in m_rows as it is made.
    for (const SetupStep step : kSetupSteps) {
        rows->addWidget(row(step));
    }
    column->addLayout(rows);

    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(0, 4, 0, 0);
    footer->setSpacing(12);
    m_footerNote = text(QStringLiteral("Allow every step to start using Wyndlark."), 11,
                        Theme::bodyWeight, "secondary", this);
    // Stretch 1 lets the note take the footer's spare width and wrap inside it.
    footer->addWidget(m_footerNote, 1);
    // At least 8 apart, and whatever is left once the note goes, so Done keeps its own width.
    footer->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_done = new BrandButton(QStringLiteral("Done"), this);
    footer->addWidget(m_done);
    column->addLayout(footer);

    // With an empty m_finish, Done does nothing when pressed.
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_finish) {
            m_finish();
        }
    });
    // Both the main Return key and the keypad's Enter press Done, but only while it is enabled.
    // click() emits clicked, so the same m_finish path runs.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_done->isEnabled()) {
                m_done->click();
            }
        });
    }
    // The connection is made before the first refresh, so no change between building and
    // connecting is missed. The first refresh fills markers, notes and buttons, which start empty.
    connect(&m_assistant, &SetupAssistant::inputsChanged, this, &SetupAssistantView::refresh);
    refresh();
}

QSize SetupAssistantView::sizeHint() const {
    // totalHeightForWidth lets the wrapped labels report their height at kWidth, so the hint grows
    // when a note appears and shrinks when buttons hide.
    return {kWidth, layout()->totalHeightForWidth(kWidth)};
}

QString SetupAssistantView::markerLabel(SetupStep step) const {
    // at throws for a step missing from m_rows; only steps in kSetupSteps get rows.
    return m_rows.at(step).marker->accessibleName();
}

QString SetupAssistantView::note(SetupStep step) const {
    const QLabel* label = m_rows.at(step).note;
    // A hidden note can still hold old text, so visibility decides what this returns.
    return label->isHidden() ? QString() : label->text();
}

QString SetupAssistantView::footerNote() const {
    return m_footerNote->isHidden() ? QString() : m_footerNote->text();
}

void SetupAssistantView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Started later: the assistant may be gone by then.
    const QPointer<SetupAssistant> assistant(&m_assistant);
    runtime::spawn([assistant]() -> QCoro::Task<void> {
        if (!assistant) {
            co_return;
        }
        auto refreshing = assistant->refresh();
        co_await refreshing;
    });
}

void SetupAssistantView::paintEvent(QPaintEvent*) {
    const Appearance appearance = LookEnvironment::lookOf(*this).appearance;
    // Every QLabel descendant is recoloured, including those inside row cells, by its role:
    // "secondary", "warning", or the default text colour.
    for (QLabel* label : findChildren<QLabel*>()) {
        const QByteArray role = label->property("role").toByteArray();
        const QColor colour = role == "secondary" ? Theme::textSecondary.resolve(appearance)
                              : role == "warning" ? Theme::warning.resolve(appearance)
                                                  : Theme::text.resolve(appearance);
        QPalette palette = label->palette();
        // The palette is set only when its colour differs, so unchanged labels are left alone on
        // every paint of the view.
        if (palette.color(QPalette::WindowText) != colour) {
            palette.setColor(QPalette::WindowText, colour);
            label->setPalette(palette);
        }
    }
    QPainter painter(this);
    // An opaque base comes first, 0x1C1C1E in the dark appearance and white otherwise. The theme's
    // panel tint then lands on a known colour.
    painter.fillRect(rect(), appearance == Appearance::dark ? QColor(0x1C1C1E) : QColor(0xFFFFFF));
    painter.fillRect(rect(), Theme::panelTint.resolve(appearance));
}

QWidget* SetupAssistantView::row(SetupStep step) {
    auto* cell = new PanelCell(18, this);
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(12, 12, 12, 12);
    line->setSpacing(12);
    Row parts;
    auto* marker = new SetupMarker(cell);
    parts.marker = marker;
    // AlignTop keeps the marker level with the title when the description and note wrap onto
    // several lines.
    line->addWidget(marker, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    texts->addWidget(text(SetupTexts::title(step), 13, Theme::titleWeight, "text", cell));
    texts->addWidget(text(SetupTexts::description(step), 11, Theme::bodyWeight, "secondary", cell));
    // The note starts empty; refresh sets its text and its visibility.
    parts.note = text(QString(), 11, Theme::bodyWeight, "warning", cell);
    texts->addWidget(parts.note);
    line->addLayout(texts, 1);
    line->addSpacing(8);
    // The button starts with no text; refresh gives it a label or hides it.
    parts.button = new BrandButton(QString(), cell);
    line->addWidget(parts.button, 0, Qt::AlignTop);
    // Never disabled while a step runs: a second press asks again, for the state then.
    const QPointer<SetupAssistant> assistant(&m_assistant);
    // The handler holds the assistant through a QPointer and not the view, so a press only asks
    // for the step. The row changes when the assistant emits inputsChanged.
    connect(parts.button, &QPushButton::clicked, this, [assistant, step] {
        runtime::spawn([assistant, step]() -> QCoro::Task<void> {
            if (!assistant) {
                co_return;
            }
            auto performing = assistant->perform(step);
            co_await performing;
        });
    });
    m_rows.emplace(step, parts);
    return cell;
}

void SetupAssistantView::refresh() {
    const SetupInputs inputs = m_assistant.inputs();
    for (const SetupStep step : kSetupSteps) {
        const Row& parts = m_rows.at(step);
        const SetupState state = SetupLogic::state(step, inputs);
        // The cast holds because row stores a SetupMarker in every Row's marker.
        static_cast<SetupMarker*>(parts.marker)->setState(state);
        const auto note = SetupTexts::note(step, state, inputs);
        parts.note->setText(note.value_or(QString()));
        // The note shows exactly when SetupTexts gives one; otherwise it is hidden with empty
        // text.
        parts.note->setVisible(note.has_value());
        const auto label = SetupTexts::buttonLabel(step, state);
        // A hidden button keeps its old text, which is never seen because visibility follows the
        // label.
        if (label) {
            parts.button->setText(*label);
            // The accessible name joins the label and the title, e.g. "Allow Location", so a
            // screen reader can tell the rows' buttons apart.
            parts.button->setAccessibleName(*label + QStringLiteral(" ") + SetupTexts::title(step));
        }
        parts.button->setVisible(label.has_value());
    }
    const bool complete = SetupLogic::isComplete(inputs);
    m_footerNote->setVisible(!complete);
    m_done->setEnabled(complete);
    // Shown or hidden notes and buttons change the height, so the enclosing window is told to ask
    // sizeHint again.
    updateGeometry();
}

} // namespace wyndlark::ui
