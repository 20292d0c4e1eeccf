#include "app/ui/settings/SettingsWindow.h"

#include "runtime/MainThread.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace wyndlark::ui {

SettingsWindow::SettingsWindow(QString title, Content content)
    : m_title(std::move(title))
    , m_make(std::move(content)) {}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::show() {
    runtime::assertMainThread();
    if (!m_window) {
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle(m_title);
        // Kept when closed: its content and what the user typed there stay.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        std::unique_ptr<QWidget> content = m_make();
        m_content = content.release();
        layout->addWidget(m_content);
        // Closes it as its close button does, from anywhere in it.
        auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), m_window.get());
        close->setContext(Qt::WindowShortcut);
        QObject::connect(close, &QShortcut::activated, m_window.get(), &QWidget::close);
        // The content decides the size.
        m_window->adjustSize();
    }
    if (!m_window->isVisible()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            QRect frame = m_window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SettingsWindow::close() {
    if (m_window) {
        m_window->hide();
    }
}

} // namespace wyndlark::ui
