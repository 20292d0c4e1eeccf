#include "app/ui/settings/ConfigEditor.h"

#include "app/session/SessionManager.h"
#include "app/state/Store.h"
#include "runtime/Log.h"
#include "runtime/MainThread.h"

namespace wyndlark::ui {

ConfigEditor::ConfigEditor(SessionManager& manager, const Store& store)
    : m_manager(manager)
    , m_store(store) {}

const Config& ConfigEditor::config() const {
    return m_manager.config();
}

bool ConfigEditor::edit(const std::function<void(Config&)>& change) {
    runtime::assertMainThread();
    Config changed = m_manager.config();
    change(changed);
    if (changed == m_manager.config()) {
        return false;
    }
    m_manager.setConfig(std::move(changed));
    save();
    return true;
}

void ConfigEditor::save() {
    // Always the whole configuration, so that a write after a failed one carries its edit too.
    const auto written = m_store.write(
        m_manager.config(), m_store.location(QString::fromLatin1(Store::configFileName)));
    if (!written) {
        Log::error(QStringLiteral("could not save config: ") + written.error().description());
    }
}

} // namespace wyndlark::ui
