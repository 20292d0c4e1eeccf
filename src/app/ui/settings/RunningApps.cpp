/*
 * Turns the workspace's running applications into menu entries and readable names. The short forms
 * read the live workspace, main bundle identifier and installed path, then hand them to the forms
 * that take them as parameters. Those forms hold every rule, so they can be called with any list.
 */
#include "app/ui/settings/RunningApps.h"

#include "platform/MainBundle.h"
#include "platform/Workspace.h"

#include <QCollator>
#include <QFileInfo>
#include <algorithm>

namespace wyndlark::ui {

std::vector<RunningApps::Entry> RunningApps::candidates(const QStringList& excluding) {
    return candidates(excluding, platform::Workspace::runningApplications(),
                      platform::MainBundle::bundleIdentifier());
}

std::vector<RunningApps::Entry>
RunningApps::candidates(const QStringList& excluding,
                        const std::vector<platform::RunningApplication>& running,
                        const std::optional<QString>& ownId) {
    std::vector<Entry> entries;
    // Identifiers already accepted. A second instance of the same identifier is skipped, so the
    // first instance's name is the one listed.
    QStringList taken;
    for (const auto& application : running) {
        if (!application.bundleIdentifier) {
            continue;
        }
        const QString& id = *application.bundleIdentifier;
        // `id == ownId` compares with an optional, so an absent own identifier matches nothing.
        if (id.startsWith(QStringLiteral("com.apple.")) || id == ownId ||
            application.activationPolicy == platform::RunningApplication::kProhibited ||
            excluding.contains(id) || taken.contains(id)) {
            continue;
        }
        taken << id;
        // An application with no localized name is listed under its identifier.
        entries.push_back({id, application.localizedName.value_or(id)});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The stable sort keeps the workspace's order among names the collator calls equal. For
    // example, "alpha" and "Alpha" compare equal case-insensitively and stay in their running
    // order.
    std::ranges::stable_sort(entries, [&](const Entry& one, const Entry& other) {
        return collator.compare(one.name, other.name) < 0;
    });
    return entries;
}

QString RunningApps::displayName(const QString& bundleId) {
    return displayName(bundleId, platform::Workspace::runningApplications(),
                       platform::Workspace::urlForApplication(bundleId));
}

QString RunningApps::displayName(const QString& bundleId,
                                 const std::vector<platform::RunningApplication>& running,
                                 const std::optional<QString>& installedPath) {
    // Only the first instance with this identifier is looked at.
    const auto first = std::ranges::find_if(
        running, [&](const auto& application) { return application.bundleIdentifier == bundleId; });
    if (first != running.end() && first->localizedName) {
        return *first->localizedName;
    }
    if (installedPath) {
        return QFileInfo(*installedPath).completeBaseName();
    }
    // Examples: "com.example.Tool" gives "Tool", "a..b." gives "b", and "..." has no parts, so the
    // identifier itself is returned.
    const QStringList parts = bundleId.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? bundleId : parts.last();
}

} // namespace wyndlark::ui
