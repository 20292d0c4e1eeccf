#include "app/state/LogFile.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// Every test binary owns an application object, so timers, sockets and processes have an event
// loop to run on.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    wyndlark::LogFile::installForApplication();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
