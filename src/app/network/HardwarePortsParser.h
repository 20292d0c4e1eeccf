#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace wyndlark {

// Readers of networksetup's output. Only spaces and tabs are trimmed inside a line: other
// whitespace can be part of a name.
class HardwarePortsParser {
public:
    HardwarePortsParser() = delete;

    // The device of the first Wi-Fi port ("Wi-Fi", "AirPort", or a name containing "wi-fi" in
    // any case) with a device name, from -listallhardwareports. Lines end at any line break.
    [[nodiscard]] static std::optional<QString> wifiInterface(const QString& text);
    // The saved networks from -listpreferredwirelessnetworks: absent unless the first line is its
    // header; the header alone is an empty list. Lines end at line feeds only.
    [[nodiscard]] static std::optional<QStringList> preferredNetworks(const QString& text);
    // The network name after "Current Wi-Fi Network:" in -getairportnetwork's output; absent when
    // the marker is missing or nothing follows it.
    [[nodiscard]] static std::optional<QString> currentNetwork(const QString& text);
};

} // namespace wyndlark
