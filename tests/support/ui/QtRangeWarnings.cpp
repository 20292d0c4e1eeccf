#include "support/ui/QtRangeWarnings.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace wyndlark::testkit {

namespace {

QtMessageHandler previousHandler = nullptr;

void failOnRangeWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (isRangeWarning(type, message)) {
        ADD_FAILURE() << "Qt warned of a value out of range: " << message.toStdString();
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

} // namespace

bool isRangeWarning(QtMsgType type, const QString& message) {
    // Qt names the call it corrected, some names in quotes: "QColor::fromRgbF: Alpha parameter out
    // of range", "\"QColor::setAlphaF\": invalid value 1.5", "QFont::setPixelSize: Pixel size <=
    // 0".
    static const QRegularExpression kCorrected(QStringLiteral(R"(^"?(QColor|QFont)::)"));
    return type == QtWarningMsg && kCorrected.match(message).hasMatch();
}

void failOnRangeWarnings() {
    previousHandler = qInstallMessageHandler(&failOnRangeWarning);
}

} // namespace wyndlark::testkit
