/*
 * Assembles the menu-bar status item from a StatusItemWindow that stands in for the item, a
 * StatusItemController given its collaborators, and a StatusStripView inside the window that draws
 * the controller's model. The constructor completes the IslandParts the application passed:
 * screens, the window list, workspace notifications, lazily made island peers, and the window's
 * own show, hide and hit testing. It then hands them to the controller. The controller reports
 * widths through a callback that stores m_length and re-places the window on the primary screen
 * from a stored preferred position. The destructor tears members down in a set order.
 */
#include "app/ui/statusitem/StatusItem.h"

#include "app/session/SessionManager.h"
#include "app/shell/bundle/AppBundle.h"
#include "app/shell/reminder/ReminderScheduler.h"
#include "app/ui/brand/LookEnvironment.h"
#include "app/ui/island/IslandPeers.h"
#include "app/ui/screens/Screens.h"
#include "app/ui/screens/StatusBar.h"
#include "app/ui/screens/WindowList.h"
#include "app/ui/statusitem/StatusItemController.h"
#include "app/ui/statusitem/StatusItemFrames.h"
#include "app/ui/statusitem/StatusItemPlacement.h"
#include "app/ui/statusitem/StatusItemWindow.h"
#include "app/ui/statusitem/WindowKeyCapture.h"
#include "app/ui/strip/StatusStripView.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotificationCenter.h"
#include "platform/WorkspaceNotifications.h"
#include "runtime/Log.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace wyndlark::ui {

StatusItem::StatusItem(SessionManager& manager, StatusSource& status, UpdateCoordinator& updates,
                       IslandParts island, QObject* parent)
    : QObject(parent)
    , m_manager(manager)
    , m_screens(std::make_unique<Screens>()) {
    // Before the item exists, so that its first placement uses the seed.
    StatusItemPlacement::seedPreferredPositionIfNeeded(platform::UserDefaults::standard());

    // The window is made before the controller, so its menu callback checks m_controller, which
    // stays empty until the controller is made below.
    m_window = std::make_unique<StatusItemWindow>([this] {
        if (m_controller) {
            m_controller->showMenu();
        }
    });
    runtime::Clock& clock = runtime::Clock::live();
    auto& environment = LookEnvironment::system();
    environment.install(*m_window);

    StatusItemController::Collaborators collaborators{
        manager,
        clock,
        std::make_unique<ReminderScheduler>(clock, platform::UserNotificationCenter::current(),
                                            AppBundle::main().hasApplicationPath()),
        [this]() -> std::unique_ptr<KeyCapture> {
            QPointer<StatusItemController> controller = m_controller.get();
            return std::make_unique<WindowKeyCapture>(
                *m_window,
                WindowKeyCapture::Handlers{[controller](const StripKey& key) {
                                               return controller && controller->handleKey(key);
                                           },
                                           [controller](bool inWindow) {
                                               if (controller) {
                                                   controller->handleLocalMouse(inWindow);
                                               }
                                           },
                                           [controller] {
                                               if (controller) {
                                                   controller->collapse();
                                               }
                                           }});
        },
        [this](double width) {
            // Until the first width arrives, m_length is 0 and place does nothing.
            m_length = width;
            place();
        },
        [&environment] { return environment.look().reduceMotion; },
        status,
        island.showSettings,
        {},
        [this]() -> std::optional<QPoint> {
            // With the window hidden there is no point below it; showMenu then opens at the
            // cursor.
            if (!m_window->isVisible()) {
                return std::nullopt;
            }
            // Just below the strip, at its left edge.
            return m_window->mapToGlobal(QPoint(0, m_window->height() + 4));
        },
    };
    m_controller = std::make_unique<StatusItemController>(std::move(collaborators));
    m_controller->setUpdates(&updates);
    // Peers are made on the first request only, and later calls return the same coordinator.
    island.coordinator = [this, &clock]() -> IslandCoordinator& {
        if (!m_peers) {
            m_peers = std::make_unique<IslandPeers>(clock);
        }
        return m_peers->coordinator();
    };
    island.makeWorkspace = [] {
        auto workspace = std::make_unique<platform::WorkspaceNotifications>();
        // A failed start is logged, but the workspace is still returned. The island then runs
        // without hearing of other applications' ends.
        if (const auto started = workspace->start(); !started) {
            Log::error(QStringLiteral("island: other applications' ends are not watched: ") +
                       started.error());
        }
        return workspace;
    };
    island.screens = [this] { return m_screens->screens(); };
    island.space = [this] { return m_screens->space(); };
    island.itemScreen = [this] { return itemScreen(); };
    island.windowList = [this] {
        std::vector<QRectF> own;
        // The item's own frame, converted from Qt's coordinates, is passed only while the window
        // shows.
        if (m_window->isVisible()) {
            own.push_back(m_screens->space().fromQt(QRectF(m_window->geometry())));
        }
        return WindowList::statusItems(m_screens->screens(), own);
    };
    island.itemContains = [this](QPoint global) {
        // frameGeometry includes the window's frame, and a hidden window never contains the point.
        return m_window->isVisible() && m_window->frameGeometry().contains(global);
    };
    island.showItem = [this](bool shown) {
        if (shown) {
            // Placed before showing, so the window appears where the current width and screens put
            // it.
            place();
            m_window->show();
        } else {
            m_window->hide();
        }
    };
    island.showMenu = [this] { m_controller->showMenu(); };
    m_controller->setIslandParts(std::move(island));

    // The callbacks hold the controller by reference; the destructor removes the window and the
    // strip before the controller.
    StatusItemController& controller = *m_controller;
    m_window->setKeyEquivalents([&controller] { controller.menuOpenSettings(); },
                                [&controller] { controller.menuQuit(); });
    StripCallbacks callbacks;
    callbacks.onTapIcon = [&controller] { controller.iconTapped(); };
    callbacks.onTapPill = [&controller](DurationField field) { controller.focus(field); };
    callbacks.onTapCountdown = [&controller] { controller.countdownTapped(); };
    callbacks.onHoldEnd = [&controller] { controller.endNow(); };
    callbacks.onWidthChange = [&controller](double width) { controller.retargetWidth(width); };
    callbacks.onHover = [&controller](bool inside) { controller.setPointerOverItem(inside); };
    // The strip is a child of the window, so it goes when m_window is reset.
    m_strip = new StatusStripView(controller.model(), clock, environment.animator(), callbacks,
                                  m_window.get());
    m_strip->setBarThickness(kStatusBarThickness);

    const auto follow = [this] {
        m_strip->setManagerState(m_manager.isActive(), m_manager.countdownText());
    };
    connect(&manager, &SessionManager::sessionChanged, this, follow);
    connect(&manager, &SessionManager::countdownTextChanged, this, follow);
    // Called once now, so the strip starts in step with the manager before any signal arrives.
    follow();
    connect(m_screens.get(), &Screens::parametersChanged, this, [this] {
        // The window is re-placed first, so the controller's own rework sees the item where it now
        // stands.
        place();
        m_controller->screenParametersChanged();
    });
    // A click elsewhere or another application's activation takes the activation from ours.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                m_controller->applicationActiveChanged(state == Qt::ApplicationActive);
            });
    // The strip's first width goes through the controller, which passes it on to m_length and
    // place. place is also called directly, for when the target is unchanged and nothing is
    // written.
    controller.retargetWidth(m_strip->layout().width);
    place();
    m_window->show();

    // Where the item went, as installed and once the window system has placed it.
    logFrames(QStringLiteral("installed"));
    m_laterLog = clock.schedule(runtime::Seconds(1), [this] {
        // The id is dropped before logging, so the destructor does not cancel a timer that has
        // already fired.
        m_laterLog.reset();
        logFrames(QStringLiteral("after 1s"));
    });
}

StatusItem::~StatusItem() {
    if (m_laterLog) {
        // Cancelled so the log never runs on a destroyed item.
        runtime::Clock::live().cancel(*m_laterLog);
    }
    // The strip draws the controller's model: it goes first.
    m_window.reset();
    // The controller's island borrows the peers' coordinator.
    m_controller.reset();
}

std::optional<Screen> StatusItem::itemScreen() const {
    const QWindow* handle = m_window->windowHandle();
    // A window with no native handle yet, or a handle without a screen, has no screen to report.
    if (!handle || !handle->screen()) {
        return std::nullopt;
    }
    // Screens are matched by name against m_screens' list; an unmatched name gives none.
    return m_screens->named(handle->screen()->name());
}

void StatusItem::place() {
    // Without screens or a reported width there is no frame to compute, and the window stays where
    // it is.
    if (m_screens->screens().empty() || m_length <= 0) {
        return;
    }
    const double position = static_cast<double>(
        StatusItemPlacement::preferredPosition(platform::UserDefaults::standard()));
    // The frame is always computed on the first screen in m_screens, whichever screen the window
    // stands on.
    m_window->place(StatusItemPlacement::frame(m_screens->screens().front().frame, m_length,
                                               position, kStatusBarThickness),
                    m_screens->space());
}

void StatusItem::logFrames(const QString& label) {
    const ScreenSpace& space = m_screens->space();
    const QRectF window = space.fromQt(QRectF(m_window->geometry()));
    StatusItemFrames frames;
    frames.window = window;
    // The window is the button: both in the window's own coordinates, y up.
    frames.button = QRectF(QPointF(0, 0), window.size());
    const QRectF strip(m_strip->geometry());
    // Flips the strip's frame from Qt's y-down to the window's y-up. For a 24-high window and a
    // strip at y 2 that is 20 high, bottom is 22 and the host's y is 24 − 22 = 2.
    frames.host =
        QRectF(strip.x(), window.height() - strip.bottom(), strip.width(), strip.height());
    frames.fitting = QSizeF(m_strip->layout().width, m_strip->layout().height);
    frames.length = m_length;
    const QScreen* qtScreen = m_window->screen();
    const auto screen = qtScreen ? m_screens->named(qtScreen->name()) : std::nullopt;
    // Without a matching screen, nothing of how the item shows is logged.
    if (screen) {
        const QWindow* handle = m_window->windowHandle();
        frames.shown = StatusItemFrames::Shown{
            .visible = m_window->isVisible(),
            .alpha = m_window->windowOpacity(),
            .occlusion = handle && handle->isExposed() ? 2u : 0u,
            .screenName = screen->name,
            .screenFrame = screen->frame,
            .safeArea = QMarginsF(0, screen->safeAreaTop, 0, 0),
            .buttonHidden = m_window->isHidden(),
            .buttonAlpha = 1,
            .hostHidden = m_strip->isHidden(),
            .hostAlpha = 1,
        };
    }
    for (const QString& line : frames.lines(label)) {
        // Each line of the frame report is logged on its own.
        Log::info(line);
    }
}

} // namespace wyndlark::ui
