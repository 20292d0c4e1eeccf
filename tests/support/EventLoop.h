#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>

namespace wyndlark::testkit {

// Runs the event loop until `done` holds or `limit` has passed; returns whether it holds.
template <typename Predicate>
bool pumpUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limit.count()) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace wyndlark::testkit
