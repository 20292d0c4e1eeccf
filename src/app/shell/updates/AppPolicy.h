#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace wyndlark {

// The app policy that the maker's back end publishes: the lowest build that may still start
// sessions and where the application is downloaded by hand.
struct AppPolicy {
    // Absent when the policy enforces no minimum.
    std::optional<qint64> requiredBuild;
    // Absent or not empty.
    std::optional<QString> latestVersion;
    QUrl downloadURL;

    bool operator==(const AppPolicy&) const = default;

    // The policy request's address on the back end (the build's base address).
    [[nodiscard]] static const QUrl& endpoint();
    // The disk image on the same back end, offered when no policy names another address.
    [[nodiscard]] static const QUrl& stableDownload();

    // The policy in a reply body; absent when the body is not a JSON object naming this
    // application.
    [[nodiscard]] static std::optional<AppPolicy> parse(const QByteArray& body);
};

} // namespace wyndlark
