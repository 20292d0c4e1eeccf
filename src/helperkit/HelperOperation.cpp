/*
 * Turns one HelperOperation into the pmset arguments and the log text for it.
 */
#include "helperkit/HelperOperation.h"

namespace wyndlark {

const QString& HelperOperation::pmset() {
    static const QString path = QStringLiteral("/usr/bin/pmset");
    return path;
}

QStringList HelperOperation::arguments() const {
    // For example, sleepDisabled(true) gives {"-a", "disablesleep", "1"}, and lowPowerMode(false)
    // gives {"-b", "lowpowermode", "0"}. Any kind other than sleepDisabled takes the Low Power
    // Mode form.
    const QString value = m_enable ? QStringLiteral("1") : QStringLiteral("0");
    if (m_kind == Kind::sleepDisabled) {
        return {QStringLiteral("-a"), QStringLiteral("disablesleep"), value};
    }
    return {QStringLiteral("-b"), QStringLiteral("lowpowermode"), value};
}

QString HelperOperation::description() const {
    const QString name = m_kind == Kind::sleepDisabled ? QStringLiteral("sleepDisabled")
                                                       : QStringLiteral("lowPowerMode");
    return name + (m_enable ? QStringLiteral("(true)") : QStringLiteral("(false)"));
}

} // namespace wyndlark
