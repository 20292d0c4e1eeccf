/*
 * Saves the whole configuration to config.json through the borrowed store, and refuses while the
 * unreadable file is kept.
 */
#include "app/state/ConfigFile.h"

namespace wyndlark {

std::expected<void, QString> ConfigFile::save(const Config& config) const {
    if (m_kept) {
        return std::unexpected(QStringLiteral("the unreadable config.json is still in place"));
    }
    const auto written = m_store.write(config, path());
    if (!written) {
        return std::unexpected(written.error().description());
    }
    return {};
}

} // namespace wyndlark
