#pragma once

#include "app/state/Config.h"
#include "app/state/Store.h"

#include <QString>
#include <expected>

namespace wyndlark {

// config.json as the running application saves it: the whole configuration each time, so that a
// save after a failed one carries that one's change too. A config.json the launch could not use
// and could not move aside is kept: nothing writes over it, since it may still hold what the user
// set. Main thread.
class ConfigFile {
public:
    // `store` is borrowed.
    ConfigFile(const Store& store, bool kept)
        : m_store(store)
        , m_kept(kept) {}

    // Where config.json is.
    [[nodiscard]] QString path() const {
        return m_store.location(QString::fromLatin1(Store::configFileName));
    }
    // Whether the unusable file is still in place.
    [[nodiscard]] bool kept() const { return m_kept; }

    // Fails with a text for people, which says why nothing was written.
    [[nodiscard]] std::expected<void, QString> save(const Config& config) const;

private:
    const Store& m_store;
    bool m_kept;
};

} // namespace wyndlark
