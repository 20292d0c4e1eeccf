/*
 * Keeps notch sizes by screen index in one JSON document of the "screens" concern, stored through
 * `SimState`. `fromJson` keeps only valid entries, and `toJson` writes them back with decimal
 * keys. `stored`, `read` and `update` all reach the file through `store(root)`. `update` runs a
 * read, change and write under `SimState`'s lock, and `describe` turns what `stored` returns into
 * text for people.
 */
#include "platform/ScreenNotches.h"

#include "platform/PlatformRoot.h"

#include <cmath>

namespace wyndlark::platform {

namespace {

bool isNotch(double width, double height) {
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

} // namespace

std::optional<QSizeF> ScreenNotches::of(int index) const {
    const auto found = notches.find(index);
    if (found == notches.end()) {
        return std::nullopt;
    }
    return found->second;
}

ScreenNotches ScreenNotches::fromJson(const QJsonObject& document) {
    ScreenNotches result;
    for (auto it = document.begin(); it != document.end(); ++it) {
        bool ok = false;
        // The key "1" gives index 1, while "primary" fails `toInt`. The key "-1" parses but fails
        // `index >= 0`.
        const int index = it.key().toInt(&ok);
        // A value that is not an object becomes an empty object, so both sizes read 0 and the
        // entry is dropped. For example, {"0":{"width":200,"height":32}} keeps 200x32 for screen
        // 0, and {"0":{"width":0,"height":32}} keeps nothing.
        const QJsonObject size = it.value().toObject();
        const double width = size.value(QStringLiteral("width")).toDouble();
        const double height = size.value(QStringLiteral("height")).toDouble();
        if (ok && index >= 0 && isNotch(width, height)) {
            result.notches[index] = QSizeF(width, height);
        }
    }
    return result;
}

QJsonObject ScreenNotches::toJson() const {
    QJsonObject document;
    // `std::map` visits indexes in ascending order, and each index becomes a decimal key because
    // JSON keys are text.
    for (const auto& [index, size] : notches) {
        document.insert(QString::number(index),
                        QJsonObject{{QStringLiteral("width"), size.width()},
                                    {QStringLiteral("height"), size.height()}});
    }
    return document;
}

SimState ScreenNotches::store(const QString& root) {
    return SimState(QString::fromLatin1(kConcern), root.isEmpty() ? platform::root() : root);
}

ScreenNotches ScreenNotches::read(const QString& root) {
    // A document that cannot be read gives the empty map, the same as a machine with no notches.
    return stored(root).value_or(ScreenNotches{});
}

std::expected<ScreenNotches, QString> ScreenNotches::stored(const QString& root) {
    const auto document = store(root).read(QString::fromLatin1(kDocument));
    if (!document) {
        return std::unexpected(document.error());
    }
    return *document ? fromJson(**document) : ScreenNotches{};
}

std::expected<void, QString>
ScreenNotches::update(const QString& root, const std::function<void(ScreenNotches&)>& change) {
    // The change always returns true, so every update rewrites the file, and any entries that
    // `fromJson` dropped are not written back.
    return store(root).update(QString::fromLatin1(kDocument), [&](QJsonObject& document) {
        ScreenNotches notches = fromJson(document);
        change(notches);
        document = notches.toJson();
        return true;
    });
}

std::expected<QStringList, QString> ScreenNotches::describe(const QString& root) {
    const auto stored = ScreenNotches::stored(root);
    if (!stored) {
        return std::unexpected(stored.error());
    }
    if (stored->notches.empty()) {
        return QStringList{QStringLiteral("screens without a notch")};
    }
    QStringList lines;
    for (const auto& [index, size] : stored->notches) {
        // `arg` on a double uses its shortest form, so a width of 200 prints as "200" and 200.5 as
        // "200.5".
        lines << QStringLiteral("screen %1 notch %2x%3")
                     .arg(index)
                     .arg(size.width())
                     .arg(size.height());
    }
    return lines;
}

} // namespace wyndlark::platform
