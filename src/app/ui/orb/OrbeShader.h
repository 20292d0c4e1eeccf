#pragma once

#include <string>
#include <string_view>

namespace wyndlark::ui {

// The aura's GPU program as source text, compiled at run time (GLSL 3.30 core).
class OrbeShader {
public:
    OrbeShader() = delete;

    // The vertex stage: one triangle from the vertex index that covers the whole target, so no
    // vertex buffer is needed.
    [[nodiscard]] static const std::string& vertexSource();
    // The fragment stage: the version line, one "#define U_<NAME> u[<slot>]" per parameter slot
    // and the body, built once.
    [[nodiscard]] static const std::string& fragmentSource();
    // The version line and the defines before another body.
    [[nodiscard]] static std::string fragmentSource(std::string_view body);
};

} // namespace wyndlark::ui
