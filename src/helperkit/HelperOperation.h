#pragma once

#include <QString>
#include <QStringList>

namespace wyndlark {

// One change the daemon can make, with the pmset arguments that make it.
class HelperOperation {
public:
    enum class Kind { sleepDisabled, lowPowerMode };

    [[nodiscard]] static HelperOperation sleepDisabled(bool enable) {
        return {Kind::sleepDisabled, enable};
    }
    [[nodiscard]] static HelperOperation lowPowerMode(bool enable) {
        return {Kind::lowPowerMode, enable};
    }
    // The only program the daemon runs.
    [[nodiscard]] static const QString& pmset();

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool isEnabling() const { return m_enable; }
    // Sleep is changed for all power sources ("-a"), Low Power Mode for battery power only ("-b").
    [[nodiscard]] QStringList arguments() const;
    // "sleepDisabled(true)", "lowPowerMode(false)": the form the daemon's log lines use.
    [[nodiscard]] QString description() const;

    bool operator==(const HelperOperation&) const = default;

private:
    HelperOperation(Kind kind, bool enable)
        : m_kind(kind)
        , m_enable(enable) {}

    Kind m_kind;
    bool m_enable;
};

} // namespace wyndlark
