#pragma once

#include <QString>
#include <QStringList>
#include <expected>

namespace wyndlark::platform {

// Creates the folders of a simulated machine under `root` (idempotent). Returns an error text, or
// an empty one on success.
[[nodiscard]] QString createLayout(const QString& root);

// Copies every stand-in command found under `standIns` (a tree laid out like the root, such as
// <stand-ins>/usr/bin/pmset) to the same place under `root`. Copies, not links: a stand-in finds
// its machine from its own location. Returns an error text, or an empty one on success.
[[nodiscard]] QString installStandIns(const QString& standIns, const QString& root);

// One "Name value" line for each part of the simulated machine's state, for `wyndlark-sim show`.
// Fails with the first part's error that cannot be read.
[[nodiscard]] std::expected<QStringList, QString> describeMachine(const QString& root);

} // namespace wyndlark::platform
