#pragma once

#include "app/shell/views/ShellViews.h"

namespace wyndlark::ui {

// The views' side of the seam: the status item with its strip. The panel, the menu and the
// windows come later. Main thread only.
class StatusItemViews final : public ShellViews {
public:
    [[nodiscard]] ShellViewSet make(const ShellViewInputs& inputs) override;
};

} // namespace wyndlark::ui
