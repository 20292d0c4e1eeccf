#include "app/ui/statusitem/StatusItemWindow.h"

#include "app/ui/menu/StatusMenu.h"

#include <QApplication>
#include <QMouseEvent>
#include <QShortcut>

namespace wyndlark::ui {

namespace {

bool asksForMenu(const QMouseEvent& event) {
    return event.button() == Qt::RightButton ||
           (event.button() == Qt::LeftButton && (event.modifiers() & Qt::ControlModifier));
}

} // namespace

StatusItemWindow::StatusItemWindow(std::function<void()> showMenu, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_showMenu(std::move(showMenu)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("wyndlark.status"));
    // It takes the keys itself while the boxes are open; its parts never hold the focus.
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("Wyndlark status item"));
    // Presses on the strip's parts reach us before they reach the parts.
    qApp->installEventFilter(this);
}

void StatusItemWindow::setKeyEquivalents(std::function<void()> openSettings,
                                         std::function<void()> quit) {
    // While the boxes are open the window holds the keyboard, and the boxes pass these keys on.
    for (auto& [sequence, command] : {std::pair{StatusMenu::settingsShortcut(), openSettings},
                                      std::pair{StatusMenu::quitShortcut(), quit}}) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, command);
    }
}

void StatusItemWindow::place(const QRectF& frame, const ScreenSpace& space) {
    setGeometry(space.toQt(frame).toAlignedRect());
}

bool StatusItemWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto* press = static_cast<QMouseEvent*>(event);
        if (widget && widget != this && isAncestorOf(widget) && asksForMenu(*press)) {
            if (m_showMenu) {
                m_showMenu();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StatusItemWindow::mousePressEvent(QMouseEvent* event) {
    if (asksForMenu(*event) && m_showMenu) {
        m_showMenu();
    }
}

} // namespace wyndlark::ui
