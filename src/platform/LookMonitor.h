#pragma once

#include "platform/LookSettings.h"
#include "platform/SimStateWatcher.h"

#include <QObject>
#include <QString>
#include <memory>

namespace wyndlark::platform {

// The machine's look settings as the views follow them: read at construction, then watched, and
// every change reported as `changed` on the main thread, once per change of the value (a write
// that leaves it as it was reports nothing). Main thread only.
class LookMonitor final : public QObject {
    Q_OBJECT

public:
    // `root` is the platform root (platform::root() by default).
    explicit LookMonitor(QString root = {}, QObject* parent = nullptr);
    ~LookMonitor() override;

    [[nodiscard]] const LookSettings& settings() const { return m_settings; }

signals:
    void changed(const wyndlark::platform::LookSettings& settings);

private:
    void reread();

    QString m_root;
    LookSettings m_settings;
    std::unique_ptr<SimStateWatcher> m_watcher;
};

} // namespace wyndlark::platform
