#pragma once

#include <QString>
#include <QStringList>

namespace wyndlark::platform {

// Creates the folders of a simulated machine under `root` (idempotent). Returns an error text, or
// an empty one on success.
[[nodiscard]] QString createLayout(const QString& root);

// One "Name value" line for each part of the simulated machine's state, for `wyndlark-sim show`.
[[nodiscard]] QStringList describeMachine(const QString& root);

} // namespace wyndlark::platform
