/*
 * Keeps the measured screen list current. The constructor wires every source of change to
 * remeasure: the notch document's watcher, screens added or removed, a new primary, and each
 * screen's geometry and available geometry. It then measures once. remeasure orders the screens
 * primary first, builds the coordinate space from the primary's geometry and reads each notch by
 * that index. It replaces the stored list and emits parametersChanged only when the list or the
 * space differs.
 */
#include "app/ui/screens/Screens.h"

#include "platform/PlatformRoot.h"
#include "platform/ScreenNotches.h"
#include "platform/SimStateWatcher.h"
#include "runtime/MainThread.h"

#include <QGuiApplication>
#include <QScreen>

namespace wyndlark::ui {

Screens::Screens(QString root, QObject* parent)
    : QObject(parent)
    , m_root(root.isEmpty() ? platform::root() : std::move(root))
    , m_watcher(
          std::make_unique<platform::SimStateWatcher>(platform::ScreenNotches::store(m_root))) {
    runtime::assertMainThread();
    connect(m_watcher.get(), &platform::SimStateWatcher::changed, this,
            [this](const QString& name) {
                // Other documents in the watched store are ignored; only the notch document
                // changes what is measured.
                if (name == QLatin1String(platform::ScreenNotches::kDocument)) {
                    remeasure();
                }
            });
    // Without a watch the screens keep the notches they started with, as a machine whose
    // hardware never changes.
    (void)m_watcher->start();
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            // The new screen is watched before measuring, so its later geometry changes also
            // trigger a remeasure.
            watch(screen);
            remeasure();
        });
        // Queued, so the measurement runs later from the event loop rather than inside Qt's
        // removal.
        connect(application, &QGuiApplication::screenRemoved, this, &Screens::remeasure,
                Qt::QueuedConnection);
        connect(application, &QGuiApplication::primaryScreenChanged, this, &Screens::remeasure);
        for (QScreen* screen : QGuiApplication::screens()) {
            watch(screen);
        }
    }
    remeasure();
}

Screens::~Screens() = default;

std::optional<Screen> Screens::named(const QString& name) const {
    for (const Screen& screen : m_screens) {
        if (screen.name == name) {
            return screen;
        }
    }
    return std::nullopt;
}

void Screens::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &Screens::remeasure);
    connect(screen, &QScreen::availableGeometryChanged, this, &Screens::remeasure);
}

void Screens::remeasure() {
    std::vector<QScreen*> ordered;
    QScreen* primary = nullptr;
    // Without a GUI application, nothing is listed, so the list comes out empty and the space is
    // built from an empty rectangle.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        primary = QGuiApplication::primaryScreen();
        if (primary) {
            ordered.push_back(primary);
        }
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen != primary) {
                ordered.push_back(screen);
            }
        }
    }
    const ScreenSpace space(primary ? QRectF(primary->geometry()) : QRectF());
    const platform::ScreenNotches notches = platform::ScreenNotches::read(m_root);
    std::vector<Screen> measured;
    measured.reserve(ordered.size());
    // Notches are looked up by position in this order, so index 0 is always the primary screen.
    for (std::size_t index = 0; index < ordered.size(); ++index) {
        const QScreen* screen = ordered[index];
        measured.push_back(Screen::measure(screen->name(), QRectF(screen->geometry()),
                                           QRectF(screen->availableGeometry()), space,
                                           notches.of(static_cast<int>(index))));
    }
    // A geometry signal that leaves every value as it was ends here without a signal.
    if (measured == m_screens && space == m_space) {
        return;
    }
    m_space = space;
    m_screens = std::move(measured);
    emit parametersChanged();
}

} // namespace wyndlark::ui
