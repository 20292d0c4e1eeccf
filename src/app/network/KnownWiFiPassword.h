#pragma once

#include "app/network/ShellRunner.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace wyndlark {

// The password the system itself saved for a Wi-Fi network, read with the security tool (the
// settings window fills the hotspot password from it).
class KnownWiFiPassword {
public:
    KnownWiFiPassword() = delete;

    static constexpr runtime::Seconds kTimeout{120};

    // The saved password; absent when the name is blank, the tool fails, overruns or has none.
    [[nodiscard]] static QCoro::Task<std::optional<QString>>
    read(QString ssid, ShellRunner run = liveShellRunner());
    // The tool's output without the line ends around it (spaces are part of a password).
    [[nodiscard]] static std::optional<QString> parse(const QString& output);
};

} // namespace wyndlark
