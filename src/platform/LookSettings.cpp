#include "platform/LookSettings.h"

#include "platform/PlatformRoot.h"

namespace wyndlark::platform {

LookSettings LookSettings::fromJson(const QJsonObject& document) {
    LookSettings settings;
    settings.appearance =
        document.value(QStringLiteral("appearance")).toString(QStringLiteral("light"));
    settings.reduceMotion = document.value(QStringLiteral("reduceMotion")).toBool();
    settings.increaseContrast = document.value(QStringLiteral("increaseContrast")).toBool();
    return settings;
}

QJsonObject LookSettings::toJson() const {
    return {{QStringLiteral("appearance"), appearance},
            {QStringLiteral("reduceMotion"), reduceMotion},
            {QStringLiteral("increaseContrast"), increaseContrast}};
}

SimState LookSettings::store(const QString& root) {
    return SimState(QString::fromLatin1(kConcern), root.isEmpty() ? platform::root() : root);
}

LookSettings LookSettings::read(const QString& root) {
    return stored(root).value_or(LookSettings{});
}

std::expected<LookSettings, QString> LookSettings::stored(const QString& root) {
    const auto document = store(root).read(QString::fromLatin1(kDocument));
    if (!document) {
        return std::unexpected(document.error());
    }
    return *document ? fromJson(**document) : LookSettings{};
}

std::expected<void, QString>
LookSettings::update(const QString& root, const std::function<void(LookSettings&)>& change) {
    return store(root).update(QString::fromLatin1(kDocument), [&](QJsonObject& document) {
        LookSettings settings = fromJson(document);
        change(settings);
        document = settings.toJson();
        return true;
    });
}

std::expected<QStringList, QString> LookSettings::describe(const QString& root) {
    const auto stored = LookSettings::stored(root);
    if (!stored) {
        return std::unexpected(stored.error());
    }
    const LookSettings& settings = *stored;
    const auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    return QStringList{QStringLiteral("appearance ") + settings.appearance,
                       QStringLiteral("reduce motion ") + onOff(settings.reduceMotion),
                       QStringLiteral("increase contrast ") + onOff(settings.increaseContrast)};
}

} // namespace wyndlark::platform
