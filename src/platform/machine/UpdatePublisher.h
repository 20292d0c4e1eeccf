#pragma once

#include "platform/UpdateFeed.h"

#include <QString>
#include <expected>

namespace wyndlark::platform {

// Publishes a build to the simulated machine's update feed as its maker would: a copy of a
// signed bundle is given the version and build number, signed again by the same signer, archived,
// and the archive signed with the publisher's key and added to the feed.
class UpdatePublisher {
public:
    UpdatePublisher() = delete;

    struct Release {
        QString bundle;
        QString version;
        QString build;
        QByteArray key;
    };

    [[nodiscard]] static std::expected<UpdateFeed::Item, QString> publish(const QString& root,
                                                                          const Release& release);
};

} // namespace wyndlark::platform
