/*
 * Holds the rules both the display and keyboard controls follow before using a private interface.
 * These are which OS majors and which method encodings were measured, and the refusal text when
 * the running system differs. The tables are function-local statics built on first call and shared
 * afterwards; the other helpers depend only on their arguments.
 */
#include "app/devices/DisplayPower.h"

#include <QStringList>

namespace wyndlark {

const std::set<int>& DisplayPower::measuredDisplayServicesMajors() {
    static const std::set<int> majors = {26, 27};
    return majors;
}

const std::map<QString, QString>& DisplayPower::measuredKeyboardClientEncodings() {
    // Values are kept with digits removed, so they compare directly with
    // typeEncodingWithoutOffsets of a raw encoding.
    static const std::map<QString, QString> encodings = {
        {QStringLiteral("copyKeyboardBacklightIDs"), QStringLiteral("@@:")},
        {QStringLiteral("isKeyboardBuiltIn:"), QStringLiteral("B@:Q")},
        {QStringLiteral("brightnessForKeyboard:"), QStringLiteral("f@:Q")},
        {QStringLiteral("setBrightness:forKeyboard:"), QStringLiteral("B@:fQ")},
        {QStringLiteral("isBacklightSuppressedOnKeyboard:"), QStringLiteral("B@:Q")},
        {QStringLiteral("isBacklightDimmedOnKeyboard:"), QStringLiteral("B@:Q")},
    };
    return encodings;
}

// Every selector is required except these two, which may be absent from the class.
bool DisplayPower::isRequiredKeyboardSelector(const QString& selector) {
    return selector != u"isBacklightSuppressedOnKeyboard:" &&
           selector != u"isBacklightDimmedOnKeyboard:";
}

std::optional<QString> DisplayPower::displayServicesRefusal(int osMajorVersion) {
    const auto& measured = measuredDisplayServicesMajors();
    if (measured.contains(osMajorVersion)) {
        return std::nullopt;
    }
    // The set iterates in ascending order, so version 25 yields "...measured on macOS 26, 27 only;
    // this is macOS 25, ...".
    QStringList majors;
    for (const int major : measured) {
        majors << QString::number(major);
    }
    return QStringLiteral("DisplayServices brightness calls were measured on macOS ") +
           majors.join(QStringLiteral(", ")) + QStringLiteral(" only; this is macOS ") +
           QString::number(osMajorVersion) +
           QStringLiteral(", so the display is left alone until they are measured again");
}

QString DisplayPower::typeEncodingWithoutOffsets(const QString& encoding) {
    QString stripped;
    for (const QChar c : encoding) {
        // Only the characters '0' to '9' are dropped and every other character keeps its order, so
        // "f24@0:8Q16" becomes "f@:Q".
        if (c < u'0' || c > u'9') {
            stripped += c;
        }
    }
    return stripped;
}

std::optional<QString> DisplayPower::keyboardClientRefusal(
    const std::function<std::optional<QString>(const QString&)>& encodingFor) {
    // The map is ordered, so the selectors are checked in ascending order and the first that
    // fails names the refusal.
    for (const auto& [selector, measured] : measuredKeyboardClientEncodings()) {
        const std::optional<QString> raw = encodingFor(selector);
        // A method that exists must match even if it is optional. A missing one refuses only when
        // it is required, so a class lacking isBacklightDimmedOnKeyboard: still passes.
        if (raw) {
            const QString stripped = typeEncodingWithoutOffsets(*raw);
            if (stripped != measured) {
                return QStringLiteral("KeyboardBrightnessClient ") + selector +
                       QStringLiteral(" has type encoding ") + stripped +
                       QStringLiteral(", measured ") + measured +
                       QStringLiteral(" on macOS 26; the keyboard backlight is left alone until "
                                      "it is measured again");
            }
        } else if (isRequiredKeyboardSelector(selector)) {
            return QStringLiteral("KeyboardBrightnessClient has no ") + selector +
                   QStringLiteral("; the keyboard backlight is left alone until it is measured "
                                  "again");
        }
    }
    return std::nullopt;
}

std::vector<std::uint64_t>
DisplayPower::builtInKeyboards(const std::vector<std::uint64_t>& ids,
                               const std::function<bool(std::uint64_t)>& isBuiltIn) {
    std::vector<std::uint64_t> builtIn;
    // Order is kept, and a duplicated id stays duplicated.
    for (const std::uint64_t id : ids) {
        if (isBuiltIn(id)) {
            builtIn.push_back(id);
        }
    }
    return builtIn;
}

float DisplayPower::clampedLevel(float level) {
    // Worked: 1.2 gives 1, 0.4 stays 0.4 and -1 gives 0.
    return level > 1.0f ? 1.0f : level > 0.0f ? level : 0.0f;
}

} // namespace wyndlark
