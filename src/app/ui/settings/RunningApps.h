#pragma once

#include "platform/RunningApplication.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace wyndlark::ui {

// The running applications as the settings' app lists offer and name them. Nothing is kept: each
// call reads the workspace anew. The forms that take the running applications are the rules
// themselves. Main thread.
class RunningApps {
public:
    RunningApps() = delete;

    // An application the menu offers.
    struct Entry {
        QString bundleID;
        QString name;
        bool operator==(const Entry&) const = default;
    };

    // The applications that may be added: none of Apple's, not this application (`ownId`), none
    // the workspace hides (prohibited), none in `excluding` (exact comparison), each identifier
    // once; by name, locale-aware and case-insensitively, equal names in the workspace's order.
    [[nodiscard]] static std::vector<Entry> candidates(const QStringList& excluding);
    [[nodiscard]] static std::vector<Entry>
    candidates(const QStringList& excluding,
               const std::vector<platform::RunningApplication>& running,
               const std::optional<QString>& ownId);

    // The readable name of `bundleId`: the first running instance's name (when that instance has
    // none, no other is asked), else the installed bundle's file name without its extension, else
    // the identifier's last non-empty component, else the identifier.
    [[nodiscard]] static QString displayName(const QString& bundleId);
    [[nodiscard]] static QString
    displayName(const QString& bundleId, const std::vector<platform::RunningApplication>& running,
                const std::optional<QString>& installedPath);
};

} // namespace wyndlark::ui
