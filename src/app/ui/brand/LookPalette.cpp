/*
 * Builds a dark palette by overriding colour roles of the application palette and returns that
 * palette unchanged for light. It also keeps widgets on the palette of their appearance. follow
 * attaches a Follower to the widget as its child, so it is deleted with the widget. The Follower
 * filters the widget's Show and Paint events, and on each one it reads lookOf again. Only when the
 * appearance differs from the last one applied does it set the palette and call the callback.
 */
#include "app/ui/brand/LookPalette.h"

#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/brand/Theme.h"
#include "runtime/MainThread.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <optional>

namespace wyndlark::ui {

namespace {

// Follows the look of the widget it watches, from the widget's own events.
class Follower final : public QObject {
public:
    Follower(QWidget& widget, std::function<void(Appearance)> changed)
        : QObject(&widget)
        , m_widget(widget)
        , m_changed(std::move(changed)) {
        // The filter sits on the watched widget itself, so the events that arrive here are that
        // widget's own.
        widget.installEventFilter(this);
        // Applied at once, so the palette is already right before the first Show or Paint.
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Before the widget paints, so that this very paint already takes the new palette.
        if (watched == &m_widget &&
            (event->type() == QEvent::Paint || event->type() == QEvent::Show)) {
            apply();
        }
        // Events are never consumed: the widget still shows and paints as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    void apply() {
        const Appearance appearance = LookEnvironment::lookOf(m_widget).appearance;
        // m_applied starts empty, so the first apply always sets the palette and calls back, even
        // for light.
        if (appearance == m_applied) {
            return;
        }
        m_applied = appearance;
        // Children that have set no palette of their own inherit this one through the toolkit's
        // palette propagation.
        m_widget.setPalette(LookPalette::of(appearance));
        if (m_changed) {
            m_changed(appearance);
        }
    }

    QWidget& m_widget;
    std::function<void(Appearance)> m_changed;
    std::optional<Appearance> m_applied;
};

} // namespace

QPalette LookPalette::of(Appearance appearance) {
    // The light appearance is the toolkit's own.
    QPalette palette = QApplication::palette();
    if (appearance == Appearance::light) {
        return palette;
    }
    // Text comes from the theme's dark colour, so the toolkit's controls match the text the views
    // draw.
    const QColor text = Theme::text.resolve(Appearance::dark);
    const QColor dim(0x8E, 0x8E, 0x93);
    const struct {
        QPalette::ColorRole role;
        QColor colour;
    } roles[] = {
        {QPalette::Window, QColor(0x1C, 0x1C, 0x1E)},
        {QPalette::WindowText, text},
        {QPalette::Base, QColor(0x2C, 0x2C, 0x2E)},
        {QPalette::AlternateBase, QColor(0x3A, 0x3A, 0x3C)},
        {QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3C)},
        {QPalette::ToolTipText, text},
        {QPalette::PlaceholderText, dim},
        {QPalette::Text, text},
        {QPalette::Button, QColor(0x3A, 0x3A, 0x3C)},
        {QPalette::ButtonText, text},
        {QPalette::BrightText, Qt::white},
        {QPalette::Light, QColor(0x63, 0x63, 0x66)},
        {QPalette::Midlight, QColor(0x48, 0x48, 0x4A)},
        {QPalette::Mid, QColor(0x2C, 0x2C, 0x2E)},
        {QPalette::Dark, QColor(0x12, 0x12, 0x14)},
        {QPalette::Shadow, Qt::black},
        {QPalette::HighlightedText, Qt::white},
    };
    for (const auto& [role, colour] : roles) {
        palette.setColor(role, colour);
    }
    // Disabled text in all three text roles uses the same dim grey as placeholder text.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, dim);
    }
    // The toolkit etches disabled text with this colour beneath it: light on a dark menu, it
    // reads as a second, blurred copy.
    palette.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    return palette;
}

void LookPalette::follow(QWidget& widget, std::function<void(Appearance)> changed) {
    runtime::assertMainThread();
    // The Follower's parent is the widget, which deletes it.
    new Follower(widget, std::move(changed));
}

} // namespace wyndlark::ui
