#pragma once

#include "app/ui/orb/OrbeU.h"

namespace wyndlark::testkit {

// The aura's fragment stage worked out on the CPU in 32-bit floats, straight from the formulas,
// to hold the GPU's output against.
struct OrbeReferencePixel {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
};

// The premultiplied output at window position `p` (pixel centre, origin bottom left).
[[nodiscard]] OrbeReferencePixel orbeReference(const ui::OrbeUniforms& u, float px, float py);

} // namespace wyndlark::testkit
