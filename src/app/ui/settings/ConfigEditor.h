#pragma once

#include "app/state/Config.h"

#include <functional>
#include <utility>

namespace wyndlark {

class SessionManager;
class ConfigFile;

namespace ui {

// The one path by which the settings change the configuration: an edit is made on a copy of the
// published settings; an edit that leaves them equal does nothing at all; otherwise the copy is
// published (observers notified once) and the whole configuration is written to config.json at
// once. A failed write is logged once per edit and the value stays in effect: the next write that
// succeeds carries it. Main thread.
class ConfigEditor {
public:
    // Both borrowed.
    ConfigEditor(SessionManager& manager, const ConfigFile& file);

    [[nodiscard]] const Config& config() const;

    // Changes the copy through `change`; true when the settings changed.
    bool edit(const std::function<void(Config&)>& change);

    // One field: the path of every plain switch, field and picker.
    template <typename T, typename V>
    bool set(T Config::*field, V&& value) {
        return edit([&](Config& config) { config.*field = std::forward<V>(value); });
    }

private:
    void save();

    SessionManager& m_manager;
    const ConfigFile& m_file;
};

} // namespace ui
} // namespace wyndlark
