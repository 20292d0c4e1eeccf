#pragma once

#include "runtime/Spawn.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace wyndlark {

// How a command-line mode runs its asynchronous work to the end as a synchronous program. The
// work's coroutines resume on the main thread's event loop, so the main thread cannot simply
// block: it waits by running that loop, with no time-out of its own, until the task has stored
// its output. The daemon calls inside carry their own time-out, so the wait ends.
class ModeRunner {
public:
    ModeRunner() = delete;

    // Starts `perform` as a task of its own, waits until it has stored its output and returns
    // that output, or `fallback` if the loop ended without one.
    template <typename Output>
    [[nodiscard]] static Output wait(std::function<QCoro::Task<Output>()> perform,
                                     Output fallback) {
        const auto stored = std::make_shared<std::optional<Output>>();
        QEventLoop loop;
        QPointer<QEventLoop> waiting(&loop);
        runtime::spawn([stored, perform = std::move(perform), waiting]() -> QCoro::Task<void> {
            auto performing = perform();
            *stored = co_await performing;
            if (waiting) {
                waiting->quit();
            }
        });
        loop.exec();
        return *stored ? std::move(**stored) : std::move(fallback);
    }

    // The usage text, and a line feed, on standard error.
    static void writeUsage(const QString& text);
};

} // namespace wyndlark
