#pragma once

#include "app/ui/settings/SettingsHub.h"

#include <QStringList>

namespace wyndlark::testkit {

// A service hub that records what it was asked, in order: "powerChanged", "agentModeChanged".
class RecordingSettingsHub final : public ui::SettingsHub {
public:
    void powerChanged() override { calls << QStringLiteral("powerChanged"); }
    void agentModeChanged() override { calls << QStringLiteral("agentModeChanged"); }

    [[nodiscard]] qsizetype count(const QString& call) const { return calls.count(call); }

    QStringList calls;
};

} // namespace wyndlark::testkit
