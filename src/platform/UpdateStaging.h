#pragma once

#include "platform/UpdateFeed.h"

#include <QString>
#include <expected>

namespace wyndlark::platform {

// Downloads one feed item into the staging folder (<root>/sim/updates/staged/) and checks it
// before anything may install it: the archive's signature under the running bundle's key, then
// the bundle inside it, whose code signature must be valid and name the running bundle's
// identifier and team. A failure leaves nothing staged; a refusal says so, after the item's version
// ("2.0 refused: ..."). What is staged belongs to the calling process (UpdateLeftovers). Blocking:
// run it off the main thread.
class UpdateStaging {
public:
    UpdateStaging() = delete;

    struct Staged {
        // The checked bundle, ready to be swapped in.
        QString bundle;
    };

    [[nodiscard]] static std::expected<Staged, QString> stage(const UpdateFeed& feed,
                                                              const UpdateFeed::Item& item,
                                                              const QString& runningBundle,
                                                              const QByteArray& runningKey);
};

} // namespace wyndlark::platform
