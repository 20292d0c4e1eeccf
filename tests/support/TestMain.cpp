#include "app/state/LogFile.h"
#include "runtime/MainThread.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// Every test binary owns an application object, so timers, sockets and processes have an event
// loop to run on.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    wyndlark::LogFile::installForApplication();
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // A test may end while a worker it started still runs (a code check outliving a time-out):
    // wait for it, and deliver what it posted back, so that the coroutine awaiting it finishes.
    wyndlark::runtime::WorkerCount::drain(60000);
    return status;
}
