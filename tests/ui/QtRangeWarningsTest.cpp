#include "support/ui/QtRangeWarnings.h"

#include <QColor>
#include <QFont>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace wyndlark::testkit {
namespace {

// What the view tests' main installs: a colour or a font out of range fails the test at hand,
// and Qt's other chatter does not.
TEST(QtRangeWarningsTest, AColourOrAFontOutOfRangeFailsTheTestAndOtherWarningsDoNot) {
    EXPECT_NONFATAL_FAILURE((void)QColor::fromRgbF(0, 0, 0, -0.01f),
                            "QColor::fromRgbF: Alpha parameter out of range");
    EXPECT_NONFATAL_FAILURE(QColor(Qt::black).setAlphaF(1.5f), "QColor::setAlphaF");
    EXPECT_NONFATAL_FAILURE(QFont().setPixelSize(0), "QFont::setPixelSize");
    qWarning("This plugin does not support propagateSizeHints()");
}

} // namespace
} // namespace wyndlark::testkit
