/*
 * Builds the GLSL text of the aura: a version line, one define per uniform slot mapping a U_ name
 * to an index of the float array u, and then the body. The vertex stage emits a single oversized
 * triangle. The fragment stage scales coordinates by the shorter side, so on a 200x100 target
 * pixel x 150 maps to uv.x 1.0 before U_SCALE and U_ROTATION apply. dibujar then builds the ring,
 * its glow, a highlight with a trail and an echo band, with separate light and dark branches. The
 * light branch takes its alpha from the glow; the dark branch takes it from the brightest channel
 * and divides the colour by it. The output is premultiplied and dithered, and an opacity above 1
 * subtracts 0.18 before scaling so faint interior pixels drop to zero.
 */
#include "app/ui/orb/OrbeShader.h"

#include "app/ui/orb/OrbeU.h"

namespace wyndlark::ui {

namespace {

// Core 330 matches the 3.3 core context the motor asks for.
constexpr std::string_view versionLine = "#version 330 core\n";

// The stage has no inputs, which is why the motor draws with only an empty vertex array bound.
constexpr std::string_view vertexBody = R"(
void main() {
    // Vertices (-1, -1), (3, -1), (-1, 3): one triangle whose clipped part is the whole target.
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// The parameters come in only through the U_ names, so the slot list stays the one layout.
// `ss` is written out: GLSL's smoothstep is undefined for e0 >= e1, and the falling edges below
// depend on it.
constexpr std::string_view fragmentBody = R"(

uniform float u[30];
out vec4 fragColor;

float ss(float e0, float e1, float x) {
    float t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

vec3 hash33(vec3 p) {
    p = fract(p * vec3(0.1031, 0.11369, 0.13787));
    p += dot(p, p.yxz + 19.19);
    return -1.0 + 2.0 * fract(vec3(p.x + p.y, p.x + p.z, p.y + p.z) * p.zyx);
}

float snoise3(vec3 p) {
    const float K1 = 0.333333333;
    const float K2 = 0.166666667;
    vec3 i = floor(p + (p.x + p.y + p.z) * K1);
    vec3 d0 = p - (i - (i.x + i.y + i.z) * K2);
    vec3 e = step(vec3(0.0), d0 - d0.yzx);
    vec3 i1 = e * (1.0 - e.zxy);
    vec3 i2 = 1.0 - e.zxy * (1.0 - e);
    vec3 d1 = d0 - (i1 - K2);
    vec3 d2 = d0 - (i2 - K1);
    vec3 d3 = d0 - 0.5;
    vec4 h = max(0.6 - vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), 0.0);
    vec4 n = h * h * h * h * vec4(dot(d0, hash33(i)), dot(d1, hash33(i + i1)),
                                  dot(d2, hash33(i + i2)), dot(d3, hash33(i + 1.0)));
    return 31.316 * (n.x + n.y + n.z + n.w);
}

float light1(float I, float a, float d) { return I / (1.0 + d * a); }
float light2(float I, float a, float d) { return I / (1.0 + d * d * a); }

vec4 dibujar(vec2 uv) {
    float rawLen = length(uv);
    vec2 dir = rawLen > 0.0001 ? uv / rawLen : vec2(1.0, 0.0);
    vec2 reachV = vec2(U_REACHX, U_REACHY);
    float reachAmount = length(reachV);
    vec2 reachDir = reachAmount > 0.00001 ? reachV / reachAmount : vec2(1.0, 0.0);
    float facing = exp((dot(dir, reachDir) - 1.0) * 3.2);

    // The ring bulges toward the pull.
    float len = max(rawLen - reachAmount * facing * ss(0.25, 0.65, rawLen), 0.0);
    uv = dir * len;
    float ang = atan(dir.y, dir.x);
    float invLen = len > 0.0 ? 1.0 / len : 0.0;
    float nearness = facing * U_NEAR;

    float N = snoise3(vec3(uv.x * 0.65, uv.y * 0.65, U_TIME * 0.5)) * 0.5 + 0.5;
    float r0 = mix(0.8 - 0.04 * U_WOBBLE, 0.8 + 0.04 * U_WOBBLE, N);
    float d0 = distance(uv, (r0 * invLen) * uv);

    bool claro = U_CLARO > 0.5;
    float G = light1(1.0, 10.0 / U_GLOW, d0) * ss(1.05 * r0, r0, len);
    float reach = max(U_BLEED, 0.04);
    float innerFade = ss(r0 * (1.0 - 0.2 * reach), r0 * (1.0 - 0.05 * reach), len);
    G *= claro ? mix(innerFade, 1.0, 0.665 * min(U_BLEED, 1.0)) : innerFade;
    float body = ss(0.8 - 0.2 * reach, 0.8, len);

    float cl = cos(ang + U_SWIRL) * 0.5 + 0.5;

    vec2 head = vec2(cos(U_ORBIT), sin(U_ORBIT));
    float d = distance(uv, head * r0);
    float lag = atan(head.x * dir.y - head.y * dir.x, dot(dir, head));
    float trail = U_TRAIL > 0.0 ? ss(0.0, 0.35, lag) * exp(-max(lag, 0.0) * 2.6 / U_TRAIL) : 0.0;
    float H = (light2(1.5, 5.0, d) + 0.6 * trail) * U_HIGHLIGHT;
    H *= light1(1.0, 50.0, d0);

    float E = ss(1.0, mix(0.6, 1.0, 0.5 * N), len);
    float band = G * E * body;
    float heatBase = clamp(band / 0.82, 0.0, 1.0);
    float heat = heatBase * heatBase * heatBase;

    float outside = max(len - r0, 0.0);
    float bloom = light2(1.0, 160.0 / U_GLOW, outside) * ss(0.4, 0.0, len - r0)
                  * (len >= r0 ? 1.0 : 0.0);

    vec3 c1 = vec3(U_C1R, U_C1G, U_C1B);
    vec3 c2 = vec3(U_C2R, U_C2G, U_C2B);
    vec3 c3 = vec3(U_C3R, U_C3G, U_C3B);
    vec3 colBase = mix(c1, c2, cl);

    float echoD = abs(len - r0 - U_ECHOX);
    float echo = light1(1.0, 60.0, echoD) * ss(0.12, 0.0, echoD) * U_ECHOY;

    vec3 white = vec3(1.0);
    if (claro) {
        vec3 lc = (colBase + H) * mix(1.0, E * body, 0.145);
        float a = clamp(G + 0.6 * echo, 0.0, 1.0);
        lc = mix(lc, colBase, clamp(G, 0.0, 1.0) * clamp(0.4 * nearness + U_AWAKE, 0.0, 0.6));
        lc = clamp(mix(lc, white, clamp(0.35 * H, 0.0, 0.6)), 0.0, 1.0);
        return vec4(lc, a);
    }
    vec3 col = mix(c3, colBase, G);
    col = (col + H) * E * body * (1.0 + U_AWAKE + 0.35 * nearness)
          + mix(colBase, white, 0.25) * heat * (0.28 + 0.3 * nearness);
    col = clamp(col + colBase * (0.1 * bloom + echo), 0.0, 1.0);
    float alpha = max(col.r, max(col.g, col.b));
    // Full-strength colour, with the brightness as coverage.
    return vec4(col / (alpha + 0.00001), alpha);
}

void main() {
    // The window origin is bottom left, so y already grows upward.
    vec2 res = vec2(U_RESX, U_RESY);
    vec2 p = gl_FragCoord.xy;
    vec2 uv = (p - res * 0.5) / min(res.x, res.y) * 2.0;
    uv *= U_SCALE;
    float s = sin(U_ROTATION);
    float c = cos(U_ROTATION);
    uv = vec2(c * uv.x - s * uv.y, s * uv.x + c * uv.y);

    vec4 aura = dibujar(uv);
    float dither = (fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453) - 0.5) / 255.0;
    // Above 1 the opacity is a contrast boost: the faint interior drops out.
    float a0 = U_OPACITY > 1.0 ? clamp((aura.a - 0.18) * U_OPACITY, 0.0, 1.0)
                               : aura.a * U_OPACITY;
    float alpha = clamp(a0 * U_REVEAL + dither, 0.0, 1.0);
    // Premultiplied; in the dark the edges fade towards black as well.
    float k = U_CLARO > 0.5 ? 1.0 : alpha;
    fragColor = vec4(aura.rgb * alpha * k, alpha);
}
)";

// The version line ends in a newline, so the first define starts on its own line. The last define
// has no newline after it, so the body has to begin with one, as the fragment body's raw string
// does. Slot 0 named X adds the line #define U_X u[0].
std::string build(std::string_view body) {
    std::string text(versionLine);
    // One define per slot in slot order, so each index is that slot's position in the array render
    // uploads in a single call.
    for (std::size_t i = 0; i < orbeSlotCount; ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += "#define U_";
        text += orbeSlotNames[i];
        text += " u[";
        text += std::to_string(i);
        text += ']';
    }
    text += body;
    return text;
}

} // namespace

// Built on the first call and reused afterwards; the returned reference stays valid for the rest
// of the process.
const std::string& OrbeShader::vertexSource() {
    static const std::string text = std::string(versionLine) + std::string(vertexBody);
    return text;
}

// Cached like the vertex text; OrbeMotor::shared builds its program from this one.
const std::string& OrbeShader::fragmentSource() {
    static const std::string text = build(fragmentBody);
    return text;
}

// Not cached: each call wraps the given body in the same version line and slot defines, so that
// body can use the U_ names too.
std::string OrbeShader::fragmentSource(std::string_view body) {
    return build(body);
}

} // namespace wyndlark::ui
