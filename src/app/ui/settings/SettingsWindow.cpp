#include "app/ui/settings/SettingsWindow.h"

#include "runtime/MainThread.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

namespace wyndlark::ui {

namespace {

// Set on the window once it has been on the screen: a window not there yet is not lost.
constexpr const char* kOnScreen = "wyndlark.onScreen";

} // namespace

// Marks the window once the window system has put it on the screen.
class SettingsWindow::Exposures final : public QObject {
public:
    explicit Exposures(QWidget& window)
        : m_window(window) {
        window.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            m_window.setProperty(kOnScreen, true);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& m_window;
};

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
        // The content decides the size. Content of a fixed size is the window's size for good:
        // the window follows it as it changes.
        if (m_content->sizePolicy().verticalPolicy() == QSizePolicy::Fixed) {
            layout->setSizeConstraint(QLayout::SetFixedSize);
        }
        m_window->adjustSize();
    }
    if (QWindow* handle = m_window->windowHandle(); handle && m_window->isVisible() &&
                                                    m_window->property(kOnScreen).toBool() &&
                                                    !handle->isExposed()) {
        // Taken off the screen by another client without a word to us (withdrawn, or its native
        // window destroyed): it counts as shown here, and showing it would do nothing. Its native
        // window is made anew; the content stays.
        m_window->hide();
        handle->destroy();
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
    if (m_exposures == nullptr) {
        m_exposures = std::make_unique<Exposures>(*m_window);
    }
    m_window->raise();
    m_window->activateWindow();
}

void SettingsWindow::close() {
    if (m_window) {
        m_window->hide();
    }
}

} // namespace wyndlark::ui
