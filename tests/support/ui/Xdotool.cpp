/*
 * Runs the xdotool program synchronously and fails the current test when it hangs for 10 seconds
 * or exits non-zero, showing its stderr.
 */
#include "support/ui/Xdotool.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace wyndlark::testkit {

void xdotool(const QStringList& arguments) {
    QProcess run;
    run.start(QStringLiteral("xdotool"), arguments);
    // ASSERT_* returns only from this void function, so the calling test continues after a failure
    // here unless it checks for one.
    ASSERT_TRUE(run.waitForFinished(10000)) << "xdotool did not finish";
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
}

} // namespace wyndlark::testkit
