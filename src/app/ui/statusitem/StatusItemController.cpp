/*
 * Drives the status item's strip and the notch island from the session manager's state and the
 * user's input. The strip's model moves through the phases idle, entering (start or extend),
 * starting and running. expand opens three duration pills and takes the keyboard through a
 * KeyCapture. Keys and clicks then edit or commit the input. run asks the manager to start or
 * extend while a projected countdown shows, and retract folds the pills away before landing on the
 * next phase. When the panel is in use, the island window is made lazily from IslandParts. It
 * peeks after the pointer rests, opens the panel on a tap and hides the strip while it sits in the
 * notch. Delayed work goes through the clock or a queued call, and generation counters discard
 * stale steps.
 */
#include "app/ui/statusitem/StatusItemController.h"

#include "app/network/LocationPermission.h"
#include "app/session/SessionManager.h"
#include "app/session/SessionMath.h"
#include "app/shell/reminder/ReminderScheduler.h"
#include "app/shell/status/StatusSource.h"
#include "app/shell/updates/UpdateCoordinator.h"
#include "app/ui/island/IslandBubbleRoom.h"
#include "app/ui/island/IslandCoordinator.h"
#include "app/ui/islandwindow/IslandWindow.h"
#include "app/ui/menu/RelaunchPrompt.h"
#include "app/ui/panel/PanelSource.h"
#include "app/ui/screens/WindowList.h"
#include "platform/ApplicationEvents.h"
#include "platform/WorkspaceNotifications.h"
#include "runtime/Log.h"
#include "runtime/MainThread.h"
#include "runtime/Spawn.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace wyndlark::ui {

namespace {

// retargetWidth never asks for less than this: a width of 10.3 becomes 24, and 30.2 becomes 31.
constexpr double kMinimumWidth = 24;
// With three pills to stage, the steps fall at 0, 0.04 and 0.08 seconds.
constexpr runtime::Seconds kStageStep{0.04};
constexpr runtime::Seconds kGlowDelay{0.12};
constexpr runtime::Seconds kFoldLanding{0.36};
// Used instead of kFoldLanding when reduced motion is on.
constexpr runtime::Seconds kReducedFoldLanding{0.24};
// A click that closed the panel must not open it again at once.
constexpr runtime::Seconds kReopenGuard{0.25};
// How long the pointer rests before the island peeks.
constexpr runtime::Seconds kPeekDelay{0.35};
constexpr runtime::Seconds kPanelRefreshPeriod{5.0};
// The gap between the leader's pill and a follower's bubble.
constexpr double kBubbleShoulder = 6;
// Its mere presence in the environment shows a session on the island, for demonstrations.
constexpr const char* kSimulatedSession = "WYNDLARK_SIMULAR_SESION";

// The countdown's layout for a session of `length` seconds, as the session manager picks it.
CountdownShape shapeFor(double length) {
    // For example, 90000 seconds gives days, 7200 gives hours and 3599 gives minutes.
    if (length >= 86400) {
        return CountdownShape::days;
    }
    return length >= 3600 ? CountdownShape::hours : CountdownShape::minutes;
}

DurationField nextField(DurationField field) {
    // Steps forward through the three fields by their underlying values and wraps around, so 2
    // goes to 0.
    return static_cast<DurationField>((static_cast<int>(field) + 1) % 3);
}

DurationField previousField(DurationField field) {
    // Adding 2 modulo 3 steps back without going negative, so 0 goes to 2.
    return static_cast<DurationField>((static_cast<int>(field) + 2) % 3);
}

double seconds(runtime::WallTime time) {
    return runtime::secondsSince1970(time);
}

// The simulated session's start: taken once, at its first announcement, for the whole process.
runtime::WallTime simulatedStart(const runtime::Clock& clock) {
    // The static is taken on the first call, so every later announcement reports the same start.
    static const runtime::WallTime start = clock.now();
    return start;
}

} // namespace

StatusItemController::StatusItemController(Collaborators collaborators, QObject* parent)
    : QObject(parent)
    , m_manager(collaborators.manager)
    , m_status(collaborators.status)
    , m_showSettings(std::move(collaborators.showSettings))
    , m_confirmRelaunch(collaborators.confirmRelaunch ? std::move(collaborators.confirmRelaunch)
                                                      : &RelaunchPrompt::askBeforeRelaunch)
    , m_menuPoint(std::move(collaborators.menuPoint))
    , m_clock(collaborators.clock)
    , m_reminder(std::move(collaborators.reminder))
    , m_makeCapture(std::move(collaborators.makeCapture))
    , m_reduceMotion(std::move(collaborators.reduceMotion))
    , m_widthWriter([this](double width) {
        // The width is remembered even while the item sits in the notch, so leaveNotch can apply
        // the latest one.
        m_lastWidth = width;
        if (!m_inNotch && m_applyWidth) {
            m_applyWidth(width);
        }
    })
    , m_applyWidth(std::move(collaborators.applyWidth)) {
    runtime::assertMainThread();
    connect(&m_manager, &SessionManager::sessionChanged, this,
            &StatusItemController::managerChanged);
    // A window that opened, closed or took the focus may have come between the pointer and what
    // it rested on.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::focusWindowChanged, this,
                &StatusItemController::recheckPointer);
    }
}

StatusItemController::~StatusItemController() {
    // Panel upkeep and any pending peek are stopped first, so no timer fires into a half-destroyed
    // controller.
    stopPanelUpkeep();
    cancelPeek();
    // The island reads the source: it goes first.
    m_island.reset();
    // m_menu is a QPointer, so a menu already removed by its deferred delete is not deleted twice.
    delete m_menu.data();
    stopPendingTick();
    // Timers from after that have not yet run are withdrawn, since their work captures this.
    for (const auto id : m_timers) {
        m_clock.cancel(id);
    }
}

void StatusItemController::after(runtime::Seconds delay, std::function<void()> work) {
    // The controller withdraws its timers when it goes, so the work never finds it gone.
    auto id = std::make_shared<runtime::TimerId>(0);
    *id = m_clock.schedule(delay, [this, id, work = std::move(work)] {
        std::erase(m_timers, *id);
        work();
    });
    m_timers.push_back(*id);
}

bool StatusItemController::reduceMotion() const {
    return m_reduceMotion && m_reduceMotion();
}

std::optional<MenuBarPhase> StatusItemController::phaseFor(bool active,
                                                           const MenuBarPhase& current) {
    // An open start box becomes an extend box once a session is active, and back again once none
    // is. Otherwise, nullopt leaves the phase as it is.
    if (const auto* mode = current.enteringMode()) {
        if (active && *mode == EntryMode::start) {
            return PhaseEntering{EntryMode::extend};
        }
        if (!active && *mode == EntryMode::extend) {
            return PhaseEntering{EntryMode::start};
        }
        return std::nullopt;
    }
    // Running drops to idle only when the session is gone.
    if (current.is<PhaseRunning>()) {
        return active ? std::nullopt : std::optional<MenuBarPhase>(PhaseIdle{});
    }
    // Idle or starting: a start in flight stays starting until its own completion decides.
    return active ? std::optional<MenuBarPhase>(PhaseRunning{}) : std::nullopt;
}

void StatusItemController::managerChanged() {
    const auto& session = m_manager.session();
    if (m_reminder) {
        // The reminder follows the session's end time, or is cleared when there is no session.
        m_reminder->sync(session ? std::optional(session->endsAt) : std::nullopt);
    }
    announceIsland();
    const auto next = phaseFor(m_manager.isActive(), m_model.phase());
    if (!next) {
        return;
    }
    if (next->is<PhaseIdle>() || next->is<PhaseRunning>()) {
        stopPendingTick();
        // The projection is cleared only once the manager has countdown text of its own, so the
        // strip never shows a gap between the two.
        if (!m_manager.countdownText().isEmpty()) {
            m_model.setPendingCountdown(std::nullopt);
            m_model.setPendingProjection(std::nullopt);
        }
    }
    // Reached only when phaseFor proposes a new phase.
    m_model.setPhase(*next);
}

void StatusItemController::iconTapped() {
    m_model.bounceIcon();
    const auto& phase = m_model.phase();
    if (phase.is<PhaseRunning>()) {
        if (m_usesPanel) {
            togglePanel();
        } else if (m_manager.isActive()) {
            expand(EntryMode::extend);
        }
    } else if (phase.is<PhaseIdle>()) {
        if (m_usesPanel) {
            togglePanel();
        } else {
            expand(EntryMode::start);
        }
    } else if (const auto* mode = phase.enteringMode()) {
        if (m_model.pillsCollapsing()) {
            expand(*mode);
        } else if (!m_model.input().total()) {
            collapse();
        } else {
            commit();
        }
    }
}

void StatusItemController::countdownTapped() {
    if (m_usesPanel) {
        togglePanel();
    } else if (m_manager.isActive()) {
        expand(EntryMode::extend);
    }
}

void StatusItemController::commit() {
    const auto* entering = m_model.phase().enteringMode();
    // Without a capture the boxes are not open, so there is nothing to commit.
    if (!entering || !m_capture) {
        return;
    }
    const EntryMode mode = *entering;
    auto duration = m_model.input().total();
    // The preset applies only to a start with nothing typed. A preset of 3600, for example, starts
    // a one-hour session.
    if (!duration && mode == EntryMode::start && m_manager.config().defaultPreset > 0) {
        duration = m_manager.config().defaultPreset;
    }
    if (!duration) {
        m_model.bounceReject();
        return;
    }
    run(mode, *duration);
}

void StatusItemController::run(EntryMode mode, double duration) {
    if (mode == EntryMode::start && m_updates &&
        m_updates->interceptStart(runtime::Seconds(duration))) {
        if (m_model.phase().enteringMode()) {
            collapse();
        }
        return;
    }
    removeMonitors();
    // Each run gets a new generation, so only the latest run's completion settles the model.
    const int generation = ++m_startGeneration;
    const double now = seconds(m_clock.now());
    // The bounds the session manager applies, so that the projection shows the end it will set.
    const double longest = std::max(m_manager.config().maxDuration, 60.0);
    const auto& session = m_manager.session();
    MenuBarPhase next = PhaseStarting{};
    if (mode == EntryMode::extend && session) {
        const double base = std::max(now, seconds(session->endsAt));
        // With now 1000, an end at 1500, a duration of 600 and longest 3600, base is 1500 and
        // newEnd is min(2100, 4600) = 2100. The countdown shows 1100 seconds.
        const double newEnd = std::min(base + std::max(duration, 0.0), now + longest);
        m_model.setPendingProjection(std::nullopt);
        m_model.setPendingCountdown(SessionMath::formatCountdown(
            std::max(0.0, newEnd - now), shapeFor(newEnd - seconds(session->startedAt))));
        if (m_manager.isActive()) {
            next = PhaseRunning{};
        }
    } else {
        // The length is clamped to [60, longest]: 30 becomes 60, and 10000 becomes 7200 when
        // longest is 7200.
        const double length = std::min(longest, std::max(duration, 60.0));
        const StartProjection projection{runtime::wallTime(now + length), shapeFor(length)};
        m_model.setPendingProjection(projection);
        m_model.setPendingCountdown(SessionMath::formatCountdown(length, projection.shape));
        // An extend with no session is projected as a start, but stays running while the manager
        // is active.
        if (mode == EntryMode::extend && m_manager.isActive()) {
            next = PhaseRunning{};
        }
    }
    m_model.setPhase(next);
    if (next.is<PhaseStarting>()) {
        // Only a starting phase counts down its projection each second.
        armPendingTick();
    } else {
        stopPendingTick();
    }
    m_model.setFocusVisible(false);
    // The landing reads the phase when the fold ends, so a phase set meanwhile, for example by the
    // completion below, is kept.
    retract([this] { return m_model.phase(); });

    runtime::spawn([self = QPointer(this), mode, duration, generation]() -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        SessionManager& manager = self->m_manager;
        if (mode == EntryMode::extend) {
            auto extending = manager.extend(duration);
            co_await extending;
        } else {
            auto starting = manager.start(duration);
            co_await starting;
        }
        // A later run or a destroyed controller leaves the model to whoever owns it now.
        if (!self || self->m_startGeneration != generation) {
            co_return;
        }
        self->stopPendingTick();
        self->m_model.setPendingCountdown(std::nullopt);
        self->m_model.setPendingProjection(std::nullopt);
        // Only a phase still starting is settled here; a phase changed meanwhile is left alone.
        const bool starting = self->m_model.phase().is<PhaseStarting>();
        if (manager.isActive()) {
            if (starting) {
                self->m_model.setPhase(PhaseRunning{});
            }
        } else if (starting) {
            // A failed start reopens the boxes; a failed extend does not.
            self->reopenAfterFailure(EntryMode::start);
        }
    });
}

void StatusItemController::reopenAfterFailure(EntryMode mode) {
    const DurationInput saved = m_model.input();
    // Bumping the stage generation discards the fold still landing from run, so its landing cannot
    // overwrite the phase set here.
    ++m_stageGeneration;
    endFoldIfAny();
    m_model.setPhase(PhaseEntering{mode});
    m_model.setSlotsPresent(true);
    m_model.setStartError(QStringLiteral("Couldn\u2019t start"));
    // The typed input is restored, so the same duration can be tried again.
    m_model.setInput(saved);
    // All three pills show at once, with no staging.
    m_model.setVisiblePills(3);
    m_model.setFocusVisible(true);
    installMonitors();
}

void StatusItemController::endNow() {
    if (!m_manager.isActive()) {
        return;
    }
    runtime::spawn([self = QPointer(this)]() -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        auto ending = self->m_manager.end(EndReason::user);
        (void)co_await ending;
    });
}

void StatusItemController::showMenu() {
    // The menu opens where the peek would: one that shows goes, one about to show never does.
    closePeek();
    m_status.refreshInstant();
    m_status.refreshOnDemand();
    // A stale warning that something else holds sleep off clears by the next opening.
    runtime::spawn([manager = QPointer(&m_manager)]() -> QCoro::Task<void> {
        if (!manager) {
            co_return;
        }
        auto rechecking = manager->recheckForeignSleep();
        co_await rechecking;
    });

    const QPointer self(this);
    StatusMenu::Handlers handlers{
        [self] {
            if (self) {
                self->menuOpenSettings();
            }
        },
        [self] {
            if (self) {
                self->menuQuit();
            }
        },
        [self](const QVariant& payload) {
            if (self) {
                self->menuRelaunchBrowser(payload);
            }
        },
        [self](const QVariant& payload) {
            if (self) {
                self->menuStopWaitingForOutput(payload);
            }
        },
    };
    if (m_menu) {
        // Any menu still open is closed and deleted later, before its replacement is made.
        m_menu->close();
        m_menu->deleteLater();
    }
    const QList<StatusMenu::Item> items = menuItems(m_manager, m_status);
    // m_menu is a QPointer that takes the released menu. The menu deletes itself when it hides,
    // via the connection below.
    m_menu = StatusMenu::menu(items, handlers).release();
    // What the refresh above asks for lands once the menu is open.
    StatusMenu::follow(*m_menu, items, m_manager, m_status);
    // Gone once closed; a command it triggers runs before the deferred delete.
    connect(m_menu, &QMenu::aboutToHide, m_menu, &QObject::deleteLater);
    // The menu held the pointer while it was open: whatever the pointer left meanwhile heard
    // nothing of it.
    connect(m_menu, &QMenu::aboutToHide, this, [this] { soon([this] { recheckPointer(); }); });
    const std::optional<QPoint> below = m_menuPoint ? m_menuPoint() : std::nullopt;
    // The menu opens below the item unless the item sits in the notch or has no point to give;
    // then it opens at the cursor.
    m_menu->popup(!m_inNotch && below ? *below : QCursor::pos());
}

void StatusItemController::menuOpenSettings() {
    collapse();
    if (m_showSettings) {
        m_showSettings();
    }
}

void StatusItemController::menuQuit() {
    // The application's quit path ends the session first.
    platform::ApplicationEvents::shared().terminate();
}

void StatusItemController::menuRelaunchBrowser(const QVariant& payload) {
    // Any payload of another type is ignored.
    if (payload.metaType() != QMetaType::fromType<ThrottledBrowser>()) {
        return;
    }
    relaunchBrowser(payload.value<ThrottledBrowser>());
}

void StatusItemController::relaunchBrowser(const ThrottledBrowser& browser) {
    // The prompt waits for its answer in an event loop of its own. Asked from inside the menu's
    // command or the panel's click, that loop would run while the menu or the panel is still
    // delivering the event that asked, and what the loop changes under them meanwhile (a session
    // that starts rebuilds both) is used again when the prompt returns: asked once that event
    // has returned, it is asked on firm ground.
    soon([this, browser] {
        // The browser is relaunched only when the prompt answers yes.
        if (m_confirmRelaunch(browser.name)) {
            m_status.relaunchUnthrottled(browser);
        }
    });
}

void StatusItemController::menuStopWaitingForOutput(const QVariant& payload) {
    // Any payload of another type is ignored.
    if (payload.metaType() != QMetaType::fromType<SavedAudioOutput>()) {
        return;
    }
    stopWaitingForOutput(payload.value<SavedAudioOutput>());
}

void StatusItemController::stopWaitingForOutput(const SavedAudioOutput& output) {
    runtime::spawn([manager = QPointer(&m_manager), output]() -> QCoro::Task<void> {
        if (!manager) {
            co_return;
        }
        auto stopping = manager->stopWaitingForOutput(output);
        co_await stopping;
    });
}

void StatusItemController::armPendingTick() {
    stopPendingTick();
    // The first tick at the next whole second of the clock, then every second.
    const double now = seconds(m_clock.now());
    // The first tick is aligned to the clock's whole seconds: at 100.3 it comes 0.7 seconds later,
    // at 101.0.
    m_pendingTick = m_clock.schedule(runtime::Seconds(std::floor(now) + 1 - now), [this] {
        m_pendingTick.reset();
        tickPending();
    });
}

void StatusItemController::tickPending() {
    refreshPendingCountdown();
    // Rescheduling stops by itself once the phase leaves starting or the projection is cleared.
    if (m_model.phase().is<PhaseStarting>() && m_model.pendingProjection()) {
        m_pendingTick = m_clock.schedule(runtime::Seconds(1), [this] {
            m_pendingTick.reset();
            tickPending();
        });
    }
}

void StatusItemController::stopPendingTick() {
    if (m_pendingTick) {
        m_clock.cancel(*m_pendingTick);
        m_pendingTick.reset();
    }
}

void StatusItemController::refreshPendingCountdown() {
    const auto& projection = m_model.pendingProjection();
    // Outside starting there is nothing to count, and any tick still scheduled is stopped.
    if (!m_model.phase().is<PhaseStarting>() || !projection) {
        stopPendingTick();
        return;
    }
    // Clamped at zero, so a start that takes longer than projected shows zero, not a negative
    // time.
    const double remaining = std::max(0.0, seconds(projection->endsAt) - seconds(m_clock.now()));
    m_model.setPendingCountdown(SessionMath::formatCountdown(remaining, projection->shape));
}

void StatusItemController::retargetWidth(double width) {
    const double target = std::max(kMinimumWidth, std::ceil(width));
    // An unchanged target emits nothing and writes nothing, however often it is reported.
    if (target == m_widthTarget) {
        return;
    }
    m_widthTarget = target;
    ++m_widthTargetChangeCount;
    emit widthTargetChanged(target);
    m_widthWriter.write(target);
}

void StatusItemController::expand(EntryMode mode) {
    endFoldIfAny();
    // Each opening starts from empty input, with focus on the configured default field.
    m_model.setInput({});
    m_model.setFocused(m_manager.config().defaultFocusField);
    m_model.setFocusVisible(false);
    stopPendingTick();
    m_model.setPendingCountdown(std::nullopt);
    m_model.setPendingProjection(std::nullopt);
    m_model.setStartError(std::nullopt);
    m_model.setPhase(PhaseEntering{mode});
    m_model.setSlotsPresent(true);
    // The pills are staged up from however many show now; the focus glow comes once all three are
    // in.
    stagePills(3, {});
    installMonitors();
}

void StatusItemController::collapse() {
    if (!m_model.phase().enteringMode()) {
        return;
    }
    removeMonitors();
    m_model.setFocusVisible(false);
    // The landing is chosen when the fold ends, from whether a session is active then.
    retract([this]() -> MenuBarPhase {
        if (m_manager.isActive()) {
            return PhaseRunning{};
        }
        return PhaseIdle{};
    });
}

void StatusItemController::focus(DurationField field) {
    if (!m_model.phase().enteringMode()) {
        return;
    }
    m_model.setFocused(field);
    m_model.setFocusVisible(true);
    m_model.bounceFocus();
}

// Returns true for a key the boxes swallow, so that it goes no further.
bool StatusItemController::handleKey(const StripKey& key) {
    if (!m_model.phase().enteringMode()) {
        return false;
    }
    // Shortcuts reach the rest of the system; Shift and the keypad do not count here.
    if (key.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    switch (key.key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        commit();
        return true;
    case Qt::Key_Tab:
        // Tab goes forward, and Shift-Tab back.
        focus((key.modifiers & Qt::ShiftModifier) ? previousField(m_model.focused())
                                                  : nextField(m_model.focused()));
        return true;
    case Qt::Key_Backtab:
        focus(previousField(m_model.focused()));
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        backspace();
        return true;
    case Qt::Key_Escape:
        collapse();
        return true;
    case Qt::Key_Left:
        focus(previousField(m_model.focused()));
        return true;
    case Qt::Key_Right:
        focus(nextField(m_model.focused()));
        return true;
    default:
        break;
    }
    // One character, one code point: an emoji is two UTF-16 units and passes.
    const auto codePoints = key.text.toUcs4();
    if (codePoints.size() != 1) {
        return false;
    }
    const char32_t c = codePoints.front();
    // Only ASCII digits are typed; digits of other scripts fall through.
    if (c >= U'0' && c <= U'9') {
        typeDigit(static_cast<int>(c - U'0'));
        return true;
    }
    const QString lower = QString::fromUcs4(&c, 1).toLower();
    // d, h and m in either case jump to days, hours or minutes.
    if (lower == u"d" || lower == u"h" || lower == u"m") {
        focus(lower == u"d"   ? DurationField::days
              : lower == u"h" ? DurationField::hours
                              : DurationField::minutes);
        return true;
    }
    const QChar::Category category = QChar::category(c);
    const bool letter = category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other;
    const bool punctuation =
        category >= QChar::Punctuation_Connector && category <= QChar::Punctuation_Other;
    // Swallowed so that it reaches no other application; digits of other scripts, symbols and
    // emoji pass.
    return letter || punctuation || c == U' ';
}

void StatusItemController::handleLocalMouse(bool inStrip) {
    // A click in the application outside the strip closes open boxes.
    if (m_model.phase().enteringMode() && !inStrip) {
        collapse();
    }
}

void StatusItemController::typeDigit(int digit) {
    const DurationField field = m_model.focused();
    bool taken = false;
    m_model.editInput([&](DurationInput& input) {
        taken = input.append(digit, field);
        return taken;
    });
    // A refused digit bounces. A field that is now full passes focus forward, except minutes, the
    // last field.
    if (!taken) {
        m_model.bounceReject();
    } else if (!m_model.input().canAcceptDigit(field) && field != DurationField::minutes) {
        m_model.setFocused(nextField(field));
        m_model.bounceFocus();
    }
}

void StatusItemController::backspace() {
    const DurationField field = m_model.focused();
    const bool removed =
        m_model.editInput([&](DurationInput& input) { return input.backspace(field); });
    // A backspace in an empty field moves focus back, except from days, the first field.
    if (!removed && field != DurationField::days) {
        m_model.setFocused(previousField(field));
        m_model.bounceFocus();
    }
}

void StatusItemController::installMonitors() {
    removeMonitors();
    // m_capture is always set after this, which commit relies on to tell that the boxes are open.
    m_capture = m_makeCapture ? m_makeCapture() : nullptr;
    if (!m_capture) {
        // Without a way to take the keyboard, the boxes still count as open.
        m_capture = std::make_unique<KeyCapture>();
    }
}

void StatusItemController::removeMonitors() {
    m_capture.reset();
}

void StatusItemController::stagePills(int target, std::function<void()> completion) {
    const int generation = ++m_stageGeneration;
    const bool reduce = reduceMotion();
    // From 0 to 3 the steps are [1, 2, 3]; from 3 to 0 they are [2, 1, 0]. From 3 to 3 there are
    // none.
    const int from = m_model.visiblePills();
    std::vector<int> steps;
    for (int v = from; v != target; v += target > from ? 1 : -1) {
        steps.push_back(target > from ? v + 1 : v - 1);
    }
    // When opening, the focus glow comes after kGlowDelay and completion runs at once. When
    // folding, completion waits for the landing delay and runs only if no newer stage has begun.
    const auto finish = [this, generation, target, reduce, completion = std::move(completion)] {
        if (target > 0) {
            after(kGlowDelay, [this, generation] {
                if (m_stageGeneration == generation) {
                    m_model.setFocusVisible(true);
                }
            });
            if (completion) {
                completion();
            }
        } else {
            after(reduce ? kReducedFoldLanding : kFoldLanding, [this, generation, completion] {
                if (m_stageGeneration == generation && completion) {
                    completion();
                }
            });
        }
    };
    if (steps.empty()) {
        // With nothing to stage, finish runs straight away, so completion still happens.
        finish();
        return;
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const bool last = i + 1 == steps.size();
        // Under reduced motion every step is queued with no delay, so the pills change together.
        const runtime::Seconds delay = reduce ? runtime::Seconds(0) : kStageStep * double(i);
        after(delay, [this, generation, value = steps[i], last, finish] {
            // A newer stage has begun, so this step is dropped.
            if (m_stageGeneration != generation) {
                return;
            }
            m_model.setVisiblePills(value);
            if (last) {
                finish();
            }
        });
    }
}

void StatusItemController::retract(std::function<MenuBarPhase()> landing) {
    // The collapsing flag lets iconTapped reopen the boxes while they fold.
    m_model.setPillsCollapsing(true);
    stagePills(0, [this, landing = std::move(landing)] {
        m_model.setPillsCollapsing(false);
        m_model.setSlotsPresent(false);
        m_model.setStartError(std::nullopt);
        m_model.setPhase(landing());
    });
}

void StatusItemController::endFoldIfAny() {
    // Only clears the folding flag; a fold's queued steps are stopped by bumping
    // m_stageGeneration.
    m_model.setPillsCollapsing(false);
}

void StatusItemController::soon(std::function<void()> work) {
    // Queued to the controller: dropped when it goes first.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void StatusItemController::setUsesPanel(bool usesPanel) {
    m_usesPanel = usesPanel;
    if (usesPanel) {
        // The island is made on the next pass of the event loop, not inside the caller.
        soon([this] { ensureIsland(); });
    }
}

IslandWindow* StatusItemController::ensureIsland() {
    if (!m_usesPanel || !m_parts.coordinator || !m_parts.makeSource || !m_parts.screens) {
        return nullptr;
    }
    // The island's screen is chosen from the item's screen, then the screen remembered on entering
    // the notch, then the first screen. With none at all, no island is made.
    std::optional<Screen> screen = m_parts.itemScreen ? m_parts.itemScreen() : std::nullopt;
    if (!screen) {
        screen = m_lastScreen;
    }
    if (!screen) {
        const std::vector<Screen> screens = m_parts.screens();
        if (screens.empty()) {
            return nullptr;
        }
        screen = screens.front();
    }
    const ScreenSpace space = m_parts.space ? m_parts.space() : ScreenSpace();
    if (!m_island) {
        // Made once: the source is refreshed before anything reads it.
        m_islandSource = m_parts.makeSource();
        m_islandSource->refresh();
        IslandCoordinator& coordinator = m_parts.coordinator();
        QPointer<StatusItemController> self(this);
        const auto windowList = m_parts.windowList;
        m_island = std::make_unique<IslandWindow>(
            *m_islandSource, coordinator, m_clock,
            [windowList] { return windowList ? windowList() : std::vector<ListedWindow>(); },
            [self] {
                if (self) {
                    self->togglePanel();
                }
            });
        m_island->setOnPointerChange([self](bool) {
            // The island's model says where the pointer is; the flag alone does not.
            if (self) {
                self->pointerMoved();
            }
        });
        m_island->setOnRoleChange([self] {
            if (self) {
                self->checkNotch();
            }
        });
        m_island->setOnSecondaryClick([self] {
            if (!self) {
                return;
            }
            self->closePeek();
            if (self->m_parts.showMenu) {
                self->m_parts.showMenu();
            }
        });
        m_island->setOnYield([self] {
            if (!self) {
                return;
            }
            if (self->m_island->model().mode() == IslandWindow::Mode::panel) {
                self->closePanel();
            } else {
                self->closePeek();
            }
        });
        if (m_parts.makeWorkspace) {
            m_workspace = m_parts.makeWorkspace();
            connect(m_workspace.get(), &platform::WorkspaceNotifications::didTerminate, this,
                    [&coordinator](const platform::RunningApplication& application) {
                        coordinator.forget(application.pid);
                    });
        }
        // announceIsland returns early while m_island is empty, so the first announcement comes
        // here.
        announceIsland();
    }
    // The island is placed again on every call, so a change of screen moves it.
    m_island->place(*screen, space);
    checkNotch();
    return m_island.get();
}

void StatusItemController::screenParametersChanged() {
    if (m_island) {
        soon([this] { ensureIsland(); });
    }
}

void StatusItemController::announceIsland() {
    if (!m_island) {
        return;
    }
    IslandCoordinator& coordinator = m_island->coordinator();
    // With the variable set, the island always shows a session, whatever the manager holds.
    if (qEnvironmentVariableIsSet(kSimulatedSession)) {
        coordinator.update(true, 1, simulatedStart(m_clock));
        return;
    }
    const auto& session = m_manager.session();
    coordinator.update(m_manager.isActive(), 1,
                       session ? std::optional(session->startedAt) : std::nullopt);
}

void StatusItemController::togglePanel() {
    if (m_island && m_island->model().mode() == IslandWindow::Mode::panel) {
        closePanel();
        return;
    }
    // For example, a tap 0.1 seconds after a close is ignored, while one at 0.3 seconds opens the
    // panel.
    if (m_panelClosedAt && m_clock.monotonicNow() - *m_panelClosedAt < kReopenGuard) {
        return;
    }
    // With setup incomplete, the setup assistant opens instead of the panel.
    if (m_needsSetup && m_needsSetup()) {
        Log::info(QStringLiteral("panel: setup is incomplete; the setup assistant opens instead"));
        if (m_openSetup) {
            m_openSetup();
        }
        return;
    }
    cancelPeek();
    if (!ensureIsland() || !m_islandSource || !m_parts.makePanel) {
        return;
    }
    m_islandSource->refresh();
    m_island->open(m_parts.makePanel(*m_islandSource, panelActions()));
    stopPanelUpkeep();
    // The application-wide filter lets Escape close the panel from any window of ours.
    QCoreApplication::instance()->installEventFilter(this);
    m_panelKeyMonitor = true;
    m_panelAppObserver = true;
    schedulePanelRefresh();
}

void StatusItemController::schedulePanelRefresh() {
    // Refreshes the source every 5 seconds through a queued call, rescheduling itself until
    // stopPanelUpkeep cancels it.
    m_panelRefresh = m_clock.schedule(kPanelRefreshPeriod, [this] {
        m_panelRefresh.reset();
        soon([this] {
            if (m_islandSource) {
                m_islandSource->refresh();
            }
        });
        schedulePanelRefresh();
    });
}

void StatusItemController::closePanel() {
    if (!m_island || m_island->model().mode() != IslandWindow::Mode::panel) {
        return;
    }
    // The close time feeds the reopen guard in togglePanel.
    m_panelClosedAt = m_clock.monotonicNow();
    stopPanelUpkeep();
    m_island->close();
}

void StatusItemController::stopPanelUpkeep() {
    if (m_panelRefresh) {
        m_clock.cancel(*m_panelRefresh);
        m_panelRefresh.reset();
    }
    if (m_panelKeyMonitor) {
        QCoreApplication::instance()->removeEventFilter(this);
        m_panelKeyMonitor = false;
    }
    m_panelAppObserver = false;
}

bool StatusItemController::eventFilter(QObject* watched, QEvent* event) {
    // A menu or a modal box of ours stands above the panel and holds the keyboard: its Escape
    // closes it (a box as its Cancel) and leaves the panel for a later one.
    const auto aboveThePanel = [] {
        return QApplication::activePopupWidget() || QApplication::activeModalWidget();
    };
    // Escape is swallowed and the close is queued, so the panel does not close while the key event
    // is still being delivered.
    if (m_panelKeyMonitor && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_island &&
        m_island->model().mode() == IslandWindow::Mode::panel && !aboveThePanel()) {
        soon([this] { closePanel(); });
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void StatusItemController::applicationActiveChanged(bool active) {
    m_applicationActive = active;
    // Losing the activation is another application activated, or a click outside ours; one
    // already undone when handled was the focus passing between two windows of ours.
    if (!active && m_panelAppObserver) {
        // The close waits for a queued check, so activation that returns before then keeps the
        // panel open.
        soon([this] {
            if (!m_applicationActive) {
                closePanel();
            }
        });
    }
}

bool StatusItemController::islandAllowed() const {
    // A menu of ours holds the pointer: the peek would stack over it.
    return m_usesPanel && !(m_island && m_island->model().mode() == IslandWindow::Mode::panel) &&
           !m_model.phase().enteringMode() && !QApplication::activePopupWidget();
}

void StatusItemController::cancelPeek() {
    if (m_islandOpenWork) {
        m_clock.cancel(*m_islandOpenWork);
        m_islandOpenWork.reset();
    }
}

void StatusItemController::setPointerOverItem(bool inside) {
    m_pointerOverItem = inside;
    pointerMoved();
}

void StatusItemController::pointerMoved() {
    cancelPeek();
    // The pointer on the island counts only while it peeks, or while this item leads the island.
    const bool overIsland = m_island && m_island->model().pointerInside() &&
                            (m_island->model().mode() == IslandWindow::Mode::peek ||
                             m_island->coordinator().role() == IslandRole::leader);
    const bool hovering =
        overIsland || m_pointerOverItem || (m_island && m_island->pointerOnBubble());
    if (!hovering) {
        // With the pointer gone, an open peek closes; an open panel stays.
        if (m_island && m_island->model().mode() == IslandWindow::Mode::peek) {
            m_island->close();
        }
        return;
    }
    // An island already peeking needs no second peek.
    if (!islandAllowed() || (m_island && m_island->model().mode() == IslandWindow::Mode::peek)) {
        return;
    }
    m_islandOpenWork = m_clock.schedule(kPeekDelay, [this] {
        m_islandOpenWork.reset();
        // Checked again, since a menu, a panel or the boxes may have opened during the rest.
        if (!islandAllowed()) {
            return;
        }
        if (m_islandSource) {
            m_islandSource->refresh();
        }
        if (IslandWindow* island = ensureIsland()) {
            island->peek();
        }
    });
}

void StatusItemController::recheckPointer() {
    const QPoint global = QCursor::pos();
    if (m_island) {
        // Reports a change as the pointer's own moves do.
        m_island->recheckPointer(global);
    }
    if (m_parts.itemContains) {
        const bool overItem = m_parts.itemContains(global);
        // Only a change is reported, so a still pointer starts no new peek.
        if (overItem != m_pointerOverItem) {
            setPointerOverItem(overItem);
        }
    }
}

void StatusItemController::closePeek() {
    cancelPeek();
    if (m_island && m_island->model().mode() == IslandWindow::Mode::peek) {
        m_island->close();
    }
}

void StatusItemController::checkNotch() {
    const std::optional<NotchGeometry> geometry =
        m_island ? m_island->geometry() : std::optional<NotchGeometry>();
    // A zero-width notch, or no island, counts as no notch.
    if (geometry && geometry->size.width() > 0) {
        const IslandCoordinator& coordinator = m_island->coordinator();
        const IslandRole role = coordinator.role();
        if (role == IslandRole::leader) {
            if (!m_inNotch) {
                enterNotch();
            }
            return;
        }
        if (role == IslandRole::follower) {
            if (const auto slot = coordinator.bubbleSlot()) {
                const IslandBubbleRoom room(*geometry, kBubbleShoulder, coordinator.pillTrailing());
                const std::vector<ListedWindow> windows =
                    m_parts.windowList ? m_parts.windowList() : std::vector<ListedWindow>();
                const double primaryTop = m_parts.space ? m_parts.space().primaryTop() : 0;
                // A follower fits when its slot index is below the room's capacity: slot 1 fits a
                // capacity of 2, but not a capacity of 1.
                const bool fits =
                    *slot < room.capacity(windows, WindowList::kStatusLayer, primaryTop);
                if (fits == m_inNotch) {
                    return;
                }
                if (fits) {
                    enterNotch();
                } else {
                    leaveNotch();
                }
                return;
            }
        }
    }
    // Anything else moves the item back out of the notch.
    if (m_inNotch) {
        leaveNotch();
    }
}

void StatusItemController::enterNotch() {
    if (m_parts.itemScreen) {
        if (auto screen = m_parts.itemScreen()) {
            // The screen is remembered now, while the item still shows, so ensureIsland can place
            // the island after the item is hidden.
            m_lastScreen = std::move(screen);
        }
    }
    m_inNotch = true;
    if (m_parts.showItem) {
        m_parts.showItem(false);
    }
}

void StatusItemController::leaveNotch() {
    m_inNotch = false;
    if (m_applyWidth) {
        // The width written while the item was hidden is applied before the item shows again.
        m_applyWidth(m_lastWidth);
    }
    if (m_parts.showItem) {
        m_parts.showItem(true);
    }
}

PanelActions StatusItemController::panelActions() {
    QPointer<StatusItemController> self(this);
    PanelActions actions;
    actions.start = [self](runtime::Seconds duration) {
        if (!self) {
            return;
        }
        // A start the update coordinator keeps or refuses leaves the panel open.
        if (self->m_updates && self->m_updates->interceptStart(duration)) {
            return;
        }
        // The panel closes before the start runs, so the strip's phase change is not drawn beneath
        // it.
        self->closePanel();
        self->run(EntryMode::start, duration.count());
    };
    actions.extend = [self](runtime::Seconds duration) {
        if (self) {
            self->closePanel();
            self->run(EntryMode::extend, duration.count());
        }
    };
    actions.end = [self] {
        if (self) {
            self->closePanel();
            self->endNow();
        }
    };
    actions.customTime = [self] {
        if (self) {
            self->closePanel();
            // Custom time reopens the duration boxes in the strip, extending when a session is
            // active.
            self->expand(self->m_manager.isActive() ? EntryMode::extend : EntryMode::start);
        }
    };
    actions.openSettings = [self] {
        if (!self) {
            return;
        }
        self->closePanel();
        self->collapse();
        if (self->m_parts.showSettings) {
            self->m_parts.showSettings();
        }
    };
    actions.quit = [self] {
        if (self) {
            self->closePanel();
            platform::ApplicationEvents::shared().terminate();
        }
    };
    actions.allowLocation = [self] {
        if (self) {
            self->allowLocation();
        }
    };
    actions.relaunchBrowser = [self](const ThrottledBrowser& browser) {
        if (self) {
            self->relaunchBrowser(browser);
        }
    };
    actions.stopWaiting = [self](const SavedAudioOutput& output) {
        if (self) {
            self->stopWaitingForOutput(output);
        }
    };
    return actions;
}

void StatusItemController::allowLocation() {
    LocationPermission* location = m_islandSource ? m_islandSource->location() : nullptr;
    if (!location) {
        return;
    }
    // Once access is denied, the settings open; otherwise the permission is requested.
    if (location->authorizationStatus() == platform::LocationAuthorization::denied) {
        location->openLocationServicesSettings();
    } else {
        location->requestWhenInUse();
    }
}

} // namespace wyndlark::ui
