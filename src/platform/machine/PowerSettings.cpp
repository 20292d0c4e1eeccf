#include "platform/machine/PowerSettings.h"

#include "runtime/posix/ReplaceFile.h"
#include "runtime/posix/UniqueFd.h"
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>

namespace wyndlark::platform {

namespace {

PowerSettings parse(const QByteArray& json) {
    PowerSettings settings;
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    settings.sleepDisabled = object.value(QStringLiteral("SleepDisabled")).toInt() == 1;
    const QJsonObject lowPower = object.value(QStringLiteral("lowpowermode")).toObject();
    settings.lowPowerOnBattery = lowPower.value(QStringLiteral("Battery")).toInt() == 1;
    settings.lowPowerOnAC = lowPower.value(QStringLiteral("AC")).toInt() == 1;
    const QJsonValue revertsAt = object.value(QStringLiteral("sleepDisabledRevertsAt"));
    if (revertsAt.isDouble()) {
        settings.sleepDisabledRevertsAt = runtime::wallTime(revertsAt.toDouble());
    }
    const QString key = object.value(QStringLiteral("lowPowerKey")).toString();
    if (key == u"powermode") {
        settings.lowPowerKey = key;
    }
    if (settings.sleepDisabledRevertsAt &&
        *settings.sleepDisabledRevertsAt <= runtime::WallTime(std::chrono::system_clock::now())) {
        settings.sleepDisabled = false;
        settings.sleepDisabledRevertsAt.reset();
    }
    return settings;
}

QByteArray serialise(const PowerSettings& settings) {
    QJsonObject object{
        {QStringLiteral("SleepDisabled"), settings.sleepDisabled ? 1 : 0},
        {QStringLiteral("lowpowermode"),
         QJsonObject{{QStringLiteral("AC"), settings.lowPowerOnAC ? 1 : 0},
                     {QStringLiteral("Battery"), settings.lowPowerOnBattery ? 1 : 0}}},
        {QStringLiteral("lowPowerKey"), settings.lowPowerKey},
    };
    if (settings.sleepDisabledRevertsAt) {
        object.insert(QStringLiteral("sleepDisabledRevertsAt"),
                      runtime::secondsSince1970(*settings.sleepDisabledRevertsAt));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace

QString PowerSettings::file(const QString& root) {
    return root + QStringLiteral("/sim/pmset.json");
}

PowerSettings PowerSettings::read(const QString& root) {
    QFile stored(file(root));
    if (!stored.open(QIODevice::ReadOnly)) {
        return {};
    }
    return parse(stored.readAll());
}

bool PowerSettings::update(const QString& root, const std::function<void(PowerSettings&)>& change) {
    const QByteArray lockPath = QFile::encodeName(root + QStringLiteral("/sim/pmset.lock"));
    // Held until the descriptor goes, after the new settings are in place.
    const UniqueFd lock(::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!lock.isValid()) {
        return false;
    }
    ::flock(lock.get(), LOCK_EX);
    PowerSettings settings = read(root);
    change(settings);
    return runtime::posix::replaceFile(file(root), serialise(settings),
                                       runtime::posix::FileMode::standard)
        .has_value();
}

} // namespace wyndlark::platform
