#pragma once

#include <QString>
#include <QtGlobal>

namespace wyndlark {

// One running Chromium browser as a scan found it.
struct BrowserStatus {
    QString bundleId;
    // The application's name, or its bundle identifier when it has none.
    QString name;
    qint32 pid = 0;
    // Its command line holds both switches that keep it from throttling.
    bool unthrottled = false;

    bool operator==(const BrowserStatus&) const = default;
};

// A browser offered for relaunch.
struct ThrottledBrowser {
    QString bundleId;
    QString name;

    bool operator==(const ThrottledBrowser&) const = default;
};

} // namespace wyndlark
