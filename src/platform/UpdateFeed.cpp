/*
 * Reads and writes the simulated update feed and its test faults, each through a fresh SimState
 * for the "updates" concern under the root fixed at construction. items() reads the faults first,
 * then parses feed.json, and rejects the whole feed when any entry names an archive that could lie
 * outside the archives folder. newest() picks among those items by numeric build, add() appends to
 * the stored list, and sign() produces the digest a caller compares against Item::signature.
 */
#include "platform/UpdateFeed.h"

#include "platform/PlatformRoot.h"
#include "platform/SimState.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

namespace wyndlark::platform {

namespace {

// Nothing is cached between calls: folder(), items(), add(), faults() and setFaults() each build
// their own SimState from m_root.
SimState state(const QString& root) {
    return SimState(QString::fromLatin1(UpdateFeed::kConcern), root);
}

// A build that is not a whole number counts as 0. Both "12a" and "" give 0, so such an item never
// beats a running build of 1 or more.
qint64 buildValue(const QString& build) {
    bool ok = false;
    const qint64 value = build.toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

// An empty root is replaced by platform::root() once, here, and not looked up again.
UpdateFeed::UpdateFeed(QString root)
    : m_root(root.isEmpty() ? platform::root() : std::move(root)) {}

QString UpdateFeed::folder() const {
    return state(m_root).folder();
}

QString UpdateFeed::archivesFolder() const {
    return folder() + QStringLiteral("/archives");
}

// Joins the bare file name that items() admits, so "app-42.zip" becomes
// <folder>/archives/app-42.zip.
QString UpdateFeed::archive(const Item& item) const {
    return archivesFolder() + u'/' + item.archive;
}

QString UpdateFeed::installLog() const {
    return folder() + QStringLiteral("/installs.jsonl");
}

std::expected<std::vector<UpdateFeed::Item>, QString> UpdateFeed::items() const {
    const SimState updates = state(m_root);
    const QString file = updates.file(QString::fromLatin1(kFeedDocument));
    // Faults are checked before the feed, so a test can make a well-formed feed.json unreadable. A
    // faults document that cannot be read fails the check as well.
    const auto faulty = faults();
    if (!faulty) {
        return std::unexpected(faulty.error());
    }
    if (faulty->feedUnreadable) {
        return std::unexpected(QStringLiteral("the feed ") + file +
                               QStringLiteral(" is unreadable"));
    }
    // A read error fails the check, while an absent document (an empty optional) is the "never
    // published" case below.
    const auto feed = updates.read(QString::fromLatin1(kFeedDocument));
    if (!feed) {
        return std::unexpected(feed.error());
    }
    if (!*feed) {
        // Nothing was ever published: nothing is offered, and the check did not fail.
        return std::vector<Item>{};
    }
    std::vector<Item> found;
    // An entry that is not an object, or lacks a field, reads as empty strings; an empty archive
    // then fails the whole feed below.
    for (const QJsonValue entry : (*feed)->value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = entry.toObject();
        Item read{item.value(QStringLiteral("version")).toString(),
                  item.value(QStringLiteral("build")).toString(),
                  item.value(QStringLiteral("archive")).toString(),
                  item.value(QStringLiteral("signature")).toString()};
        // An archive names a file in the archives folder and nothing else.
        if (read.archive.isEmpty() || read.archive.contains(u'/') ||
            read.archive.startsWith(u'.')) {
            // A single bad entry rejects every item. For example "../x.zip", "a/b", ".hidden" and
            // "" all fail, while "app-2.zip" passes.
            return std::unexpected(QStringLiteral("the feed names an archive outside its folder"));
        }
        found.push_back(std::move(read));
    }
    return found;
}

// Starts from the running build, so only strictly higher builds win, and among equal builds the
// first published stays. With running "10" and builds "9", "12", "12", "11", the first "12" is
// returned; with running "12" none is.
std::optional<UpdateFeed::Item> UpdateFeed::newest(const std::vector<Item>& items,
                                                   const QString& runningBuild) {
    std::optional<Item> best;
    qint64 bestBuild = buildValue(runningBuild);
    for (const Item& item : items) {
        if (const qint64 build = buildValue(item.build); build > bestBuild) {
            bestBuild = build;
            best = item;
        }
    }
    return best;
}

// A missing "items" reads as an empty array, and the new item goes last. Nothing checks for
// duplicates, so adding the same item twice lists it twice.
std::expected<void, QString> UpdateFeed::add(const Item& item) const {
    return state(m_root).update(QString::fromLatin1(kFeedDocument), [&](QJsonObject& feed) {
        QJsonArray items = feed.value(QStringLiteral("items")).toArray();
        items.append(QJsonObject{{QStringLiteral("version"), item.version},
                                 {QStringLiteral("build"), item.build},
                                 {QStringLiteral("archive"), item.archive},
                                 {QStringLiteral("signature"), item.signature}});
        feed.insert(QStringLiteral("items"), items);
        return true;
    });
}

// An absent faults document gives all three flags false, and any flag stored as something other
// than a JSON true also reads false.
std::expected<UpdateFeed::Faults, QString> UpdateFeed::faults() const {
    const auto stored = state(m_root).read(QString::fromLatin1(kFaultsDocument));
    if (!stored) {
        return std::unexpected(stored.error());
    }
    const QJsonObject faults = stored->value_or(QJsonObject());
    return Faults{faults.value(QStringLiteral("feedUnreadable")).toBool(),
                  faults.value(QStringLiteral("downloadFails")).toBool(),
                  faults.value(QStringLiteral("hang")).toBool()};
}

// Writes the whole document, so each call sets all three flags together.
std::expected<void, QString> UpdateFeed::setFaults(const Faults& faults) const {
    return state(m_root).write(
        QString::fromLatin1(kFaultsDocument),
        QJsonObject{{QStringLiteral("feedUnreadable"), faults.feedUnreadable},
                    {QStringLiteral("downloadFails"), faults.downloadFails},
                    {QStringLiteral("hang"), faults.hang}});
}

// Returns the lowercase hex of HMAC-SHA256, 64 characters. The same archive and key always give
// the same text.
QString UpdateFeed::sign(const QByteArray& archive, const QByteArray& key) {
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(archive, key, QCryptographicHash::Sha256).toHex());
}

} // namespace wyndlark::platform
