#pragma once

#include <QString>
#include <QtGlobal>

namespace wyndlark::testkit {

// A view that hands Qt a colour or a font size out of range (an animation that overshoots into
// an opacity below 0) gets it bounded quietly and a warning printed nobody reads. In the view
// tests such a warning fails the test that caused it.
//
// Whether `message`, of `type`, is such a warning: a QColor or QFont warning.
[[nodiscard]] bool isRangeWarning(QtMsgType type, const QString& message);
// Installs, before the tests run, the handler that fails the running test on a range warning and
// prints every message as before.
void failOnRangeWarnings();

} // namespace wyndlark::testkit
