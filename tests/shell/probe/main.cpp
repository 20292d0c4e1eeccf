/*
 * Appends one line to the file named by WYNDLARK_PROBE_LOG, holding the bundle's CFBundleVersion
 * (or "?" when the bundle can't be read), the process id and WYNDLARK_PROBE_MARK, then stays alive
 * for about a minute before exiting with 0.
 */
#include "platform/BundleInfo.h"
#include "platform/MainBundle.h"

#include <QCoreApplication>
#include <QFile>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    using wyndlark::platform::BundleInfo;
    const auto info = BundleInfo::read(wyndlark::platform::MainBundle::path());
    const QString build =
        info ? BundleInfo::string(*info, QStringLiteral("CFBundleVersion")) : QStringLiteral("?");
    QFile log(qEnvironmentVariable("WYNDLARK_PROBE_LOG"));
    // If the log file can't be opened, nothing is written, but the process still idles and exits
    // normally.
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        log.write((build + u' ' + QString::number(QCoreApplication::applicationPid()) + u' ' +
                   qEnvironmentVariable("WYNDLARK_PROBE_MARK") + u'\n')
                      .toUtf8());
        log.close();
    }
    // 600 sleeps of 100 ms each keep the process running for roughly 60 seconds.
    for (int tenth = 0; tenth < 600; ++tenth) {
        ::usleep(100000);
    }
    return 0;
}
