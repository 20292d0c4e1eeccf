#pragma once

#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>
#include <vector>

namespace wyndlark::platform {

// The simulated machine's update feed, which the update framework reads in place of a download
// over the network: <root>/sim/updates/feed.json lists the published builds, each an archive in
// <root>/sim/updates/archives/ with its signature. The signature is a keyed digest
// (HMAC-SHA256) of the archive under the publisher's key, checked against the key the running
// bundle names: it stands in for a public-key signature and proves only that the publisher knew
// that key. Faults for tests live in <root>/sim/updates/faults.json. Any thread.
class UpdateFeed {
public:
    struct Item {
        QString version;
        QString build;
        // A file name in the archives folder.
        QString archive;
        // Hex digest of the archive under the publisher's key.
        QString signature;
        bool operator==(const Item&) const = default;
    };

    // What a test makes the feed do.
    struct Faults {
        // The feed cannot be read.
        bool feedUnreadable = false;
        // The download of an archive fails.
        bool downloadFails = false;
        // A check never ends.
        bool hang = false;
    };

    static constexpr const char* kConcern = "updates";
    static constexpr const char* kFeedDocument = "feed.json";
    static constexpr const char* kFaultsDocument = "faults.json";

    explicit UpdateFeed(QString root = {});

    [[nodiscard]] QString folder() const;
    [[nodiscard]] QString archivesFolder() const;
    [[nodiscard]] QString archive(const Item& item) const;
    // Where installs are recorded, one JSON object a line.
    [[nodiscard]] QString installLog() const;

    // The published items, in order of publication (none before the first is published). Fails
    // with a text when the feed is broken, or a fault makes it unreadable.
    [[nodiscard]] std::expected<std::vector<Item>, QString> items() const;
    // The item with the highest build above `runningBuild` (both compared as whole numbers);
    // absent when none is higher.
    [[nodiscard]] static std::optional<Item> newest(const std::vector<Item>& items,
                                                    const QString& runningBuild);
    [[nodiscard]] std::expected<void, QString> add(const Item& item) const;

    // None when none are stored; fails with a text for people when they cannot be read.
    [[nodiscard]] std::expected<Faults, QString> faults() const;
    [[nodiscard]] std::expected<void, QString> setFaults(const Faults& faults) const;

    // The signature of `archive` under `key`.
    [[nodiscard]] static QString sign(const QByteArray& archive, const QByteArray& key);

private:
    QString m_root;
};

} // namespace wyndlark::platform
