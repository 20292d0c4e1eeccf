#pragma once

#include "app/devices/AudioControlling.h"
#include "app/devices/BrightnessSampler.h"
#include "app/devices/DisplayDimming.h"
#include "app/devices/KeyboardBacklighting.h"
#include "app/lid/DockerRule.h"
#include "app/lid/FreezeGroup.h"
#include "app/lid/Freezing.h"
#include "app/lid/LidSession.h"
#include "runtime/CancellationToken.h"
#include "runtime/Completion.h"
#include "runtime/Spawn.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace wyndlark {

// What closing the lid during a session does, journaled before it is done: darkens the display and
// the keyboard backlight, mutes the default output, stops the planned applications, pauses an
// idle Docker Desktop and pauses the countdown; opening the lid undoes it all and resumes the
// countdown. One per session's services. Every lid change must be counted with `noteLidChange()`
// synchronously, before its task is queued: a close sequence still running notices it and stops,
// and a Docker check racing it is cut short. Main thread.
class LidActions {
public:
    LidActions(std::weak_ptr<LidSession> session, Freezing& freezer, DockerRule docker,
               AudioControlling& audio, DisplayDimming& display, KeyboardBacklighting& keyboard,
               BrightnessSampler* sampler);
    LidActions(const LidActions&) = delete;
    LidActions& operator=(const LidActions&) = delete;

    // Counts a lid change and ends a Docker check still racing the previous one; the new count.
    int noteLidChange();
    [[nodiscard]] int lidEvents() const { return m_lidEvents; }

    // The lid closed: the close sequence for lid change `event` (none: counts the change itself).
    [[nodiscard]] QCoro::Task<void> onClose(std::optional<int> event,
                                            runtime::CancellationToken cancel = {});
    // The lid opened: the undo in its own transaction, then the countdown runs again.
    [[nodiscard]] QCoro::Task<void> onOpen(runtime::CancellationToken cancel = {});

private:
    struct Sequence {
        std::shared_ptr<LidSession> session;
        int event = 0;
        std::uint64_t endTicket = 0;
        runtime::CancellationToken cancel;
    };
    using BeforeSignal = std::function<QCoro::Task<bool>()>;

    [[nodiscard]] static bool alive(const QPointer<QObject>& guard) { return !guard.isNull(); }
    [[nodiscard]] bool stillCurrent(const Sequence& sequence) const;
    [[nodiscard]] static QCoro::Task<void> closeIfAlive(QPointer<QObject> guard, LidActions* self,
                                                        Sequence sequence);
    [[nodiscard]] QCoro::Task<void> closeSequence(Sequence sequence);
    void darkenSavingCurrent(LidSession& session);
    void darkenDisplay(LidSession& session);
    void darkenKeyboard(LidSession& session);
    void requestDisplaySleep(LidSession& session);
    void muteSavingCurrent(LidSession& session);
    [[nodiscard]] QCoro::Task<void> freeze(FreezeGroup group, bool docker,
                                           std::shared_ptr<LidSession> session,
                                           BeforeSignal beforeSignal);
    [[nodiscard]] QCoro::Task<bool> secondDockerCheck(Sequence sequence);

    // The check's answer, or none when the lid moved first (then the check runs on to its end
    // unheard). A check asked for after the lid already moved is not started.
    template <typename T>
    [[nodiscard]] QCoro::Task<std::optional<T>>
    untilNextLidEvent(int event, std::function<QCoro::Task<T>()> check);

    // Ends with this object: a task resumed afterwards does nothing more.
    QObject m_lifetime;
    std::weak_ptr<LidSession> m_session;
    Freezing& m_freezer;
    DockerRule m_docker;
    AudioControlling& m_audio;
    DisplayDimming& m_display;
    KeyboardBacklighting& m_keyboard;
    BrightnessSampler* m_sampler;
    int m_lidEvents = 0;
    // Set only while a Docker check races the next lid change.
    std::function<void()> m_interruptProbe;
};

template <typename T>
QCoro::Task<std::optional<T>> LidActions::untilNextLidEvent(int event,
                                                            std::function<QCoro::Task<T>()> check) {
    if (m_lidEvents != event) {
        co_return std::nullopt;
    }
    const QPointer<QObject> guard(&m_lifetime);
    runtime::Completion<std::optional<T>> race;
    // Replaces any earlier handler without calling it: only one race is pending at a time.
    m_interruptProbe = [race] { race.set(std::nullopt); };
    // Touches nothing of this object, so it may outlive it.
    auto started = runtime::spawn([race, check = std::move(check)]() -> QCoro::Task<void> {
        auto checking = check();
        T answer = co_await checking;
        race.set(std::optional<T>(std::move(answer)));
    });
    auto waiting = race.wait();
    std::optional<T> answer = co_await waiting;
    if (alive(guard)) {
        m_interruptProbe = nullptr;
    }
    co_return answer;
}

} // namespace wyndlark
