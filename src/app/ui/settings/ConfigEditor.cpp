/*
 * Applies settings changes by editing a copy of the manager's configuration, publishing the copy
 * only when it differs, then writing it through the borrowed file. The manager remains the holder
 * of the current configuration.
 */
#include "app/ui/settings/ConfigEditor.h"

#include "app/session/SessionManager.h"
#include "app/state/ConfigFile.h"
#include "runtime/Log.h"
#include "runtime/MainThread.h"

namespace wyndlark::ui {

ConfigEditor::ConfigEditor(SessionManager& manager, const ConfigFile& file)
    : m_manager(manager)
    , m_file(file) {}

const Config& ConfigEditor::config() const {
    return m_manager.config();
}

bool ConfigEditor::edit(const std::function<void(Config&)>& change) {
    runtime::assertMainThread();
    Config changed = m_manager.config();
    change(changed);
    // An unchanged copy means no publish, no write, and a false result.
    if (changed == m_manager.config()) {
        return false;
    }
    m_manager.setConfig(std::move(changed));
    save();
    return true;
}

void ConfigEditor::save() {
    // A failed write is only logged; the value already published stays.
    if (const auto saved = m_file.save(m_manager.config()); !saved) {
        Log::error(QStringLiteral("could not save config: ") + saved.error());
    }
}

} // namespace wyndlark::ui
