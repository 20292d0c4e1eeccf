#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <expected>
#include <optional>

namespace wyndlark::platform {

// Opening a location with the workspace (a System Settings pane, a web page) on the simulated
// machine: nothing is shown; each location is one line of <root>/sim/opened-urls.txt. A test can
// make opening one location fail (<root>/sim/workspace/open-fault.json). Any thread.
class OpenedURLs {
public:
    OpenedURLs() = delete;

    // False when it could not be recorded. `root` is the platform root (platform::root() by
    // default).
    static bool open(const QUrl& url, const QString& root = {});
    // Opening `url` fails from now on, without being recorded; absent clears the fault.
    [[nodiscard]] static bool setRefused(const std::optional<QUrl>& url, const QString& root = {});
    // Fails with a text for people when the record cannot be read.
    [[nodiscard]] static std::expected<QStringList, QString> all(const QString& root = {});
};

} // namespace wyndlark::platform
