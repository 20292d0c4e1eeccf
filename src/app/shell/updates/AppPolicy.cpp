#include "app/shell/updates/AppPolicy.h"

#include "app/shell/updates/BuildNumber.h"
#include "wyndlark/BuildConfig.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace wyndlark {

namespace {

QUrl onBackEnd(const char* pathAndQuery) {
    return QUrl(QString::fromUtf8(build::kPolicyBaseAddress) + QString::fromLatin1(pathAndQuery));
}

} // namespace

const QUrl& AppPolicy::endpoint() {
    // The desktop application asks under the mobile platform's name: the back end knows no other.
    static const QUrl url = onBackEnd("/functions/v1/app-policy?app=wyndlark&platform=ios&mac=1");
    return url;
}

const QUrl& AppPolicy::stableDownload() {
    static const QUrl url = onBackEnd("/storage/v1/object/public/downloads/wyndlark/Wyndlark.dmg");
    return url;
}

std::optional<AppPolicy> AppPolicy::parse(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject reply = document.object();
    if (reply.value(QStringLiteral("app")) != QJsonValue(QStringLiteral("wyndlark"))) {
        return std::nullopt;
    }
    AppPolicy policy{std::nullopt, std::nullopt, stableDownload()};
    if (const QJsonValue store = reply.value(QStringLiteral("store_url")); store.isString()) {
        // Only a secure address with a host may send the user elsewhere.
        const QUrl url(store.toString(), QUrl::StrictMode);
        if (url.isValid() && url.scheme() == u"https" && !url.host().isEmpty()) {
            policy.downloadURL = url;
        }
    }
    const QJsonValue mac = reply.value(QStringLiteral("mac"));
    if (!mac.isObject()) {
        return policy;
    }
    const QJsonObject desktop = mac.toObject();
    // Only an explicit false switches the minimum off; anything else leaves "build" in force.
    if (desktop.value(QStringLiteral("obligatoria")) != QJsonValue(false)) {
        policy.requiredBuild = BuildNumber::parse(desktop.value(QStringLiteral("build")));
    }
    if (const QJsonValue version = desktop.value(QStringLiteral("version"));
        version.isString() && !version.toString().isEmpty()) {
        policy.latestVersion = version.toString();
    }
    return policy;
}

} // namespace wyndlark
