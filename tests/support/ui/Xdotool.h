#pragma once

#include <QStringList>

namespace wyndlark::testkit {

// Runs xdotool with `arguments` against the test's X server, as a person at the keyboard and the
// pointer would act: the window system decides which window gets it. Fails the test when the
// tool fails or hangs.
void xdotool(const QStringList& arguments);

} // namespace wyndlark::testkit
