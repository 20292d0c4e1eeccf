/*
 * Works out on the CPU, in 32-bit floats, the colour the orb's fragment stage gives one window
 * pixel, so tests can hold GPU output against it. orbeReference maps the pixel centre to
 * coordinates that span 2 units across the shorter side, applies scale and rotation, and passes
 * them to dibujar. dibujar builds the aura from noise, glow, highlight, trail, echo and bloom
 * terms and returns a colour with alpha. orbeReference then adds dither, applies opacity and
 * reveal, and premultiplies. The small vector helpers follow the shader built-ins fract, step, mix
 * and clamp, with smoothstep as ss.
 */
#include "OrbeReference.h"

#include <algorithm>
#include <cmath>

namespace wyndlark::testkit {

namespace {

using ui::OrbeU;

struct V2 {
    float x, y;
};
struct V3 {
    float x, y, z;
};

V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
// Componentwise product, not a dot product.
V3 operator*(V3 a, V3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
V3 operator+(V3 a, float s) {
    return {a.x + s, a.y + s, a.z + s};
}
V3 operator-(V3 a, float s) {
    return {a.x - s, a.y - s, a.z - s};
}
V3 operator*(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
// A scalar on the left is subtracted from, as in a shader's 1.0 - vec3.
V3 operator-(float s, V3 a) {
    return {s - a.x, s - a.y, s - a.z};
}
float dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 floor3(V3 a) {
    return {std::floor(a.x), std::floor(a.y), std::floor(a.z)};
}
float fract(float x) {
    return x - std::floor(x);
}
V3 fract3(V3 a) {
    return {fract(a.x), fract(a.y), fract(a.z)};
}
// As the shader's step: equal values count as reaching the edge and give 1.
float step(float edge, float x) {
    return x >= edge ? 1.0f : 0.0f;
}
float mix(float a, float b, float t) {
    return a + (b - a) * t;
}
V3 mix3(V3 a, V3 b, float t) {
    return a + (b - a) * t;
}
V3 clamp3(V3 a, float lo, float hi) {
    return {std::clamp(a.x, lo, hi), std::clamp(a.y, lo, hi), std::clamp(a.z, lo, hi)};
}
float length(V2 a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}
float distance(V2 a, V2 b) {
    return length({a.x - b.x, a.y - b.y});
}

// Smoothstep: clamps the fraction of the way from e0 to e1 and eases it. Callers pass e0 > e1 for
// a falling edge: ss(0.4, 0, 0.1) gives t = 0.75 and 0.84375.
float ss(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Gives each lattice point a pseudo-random gradient; the final *2 - 1 puts each component in [-1,
// 1).
V3 hash33(V3 p) {
    p = fract3(p * V3{0.1031f, 0.11369f, 0.13787f});
    p = p + dot(p, V3{p.y, p.x, p.z} + 19.19f);
    return (fract3(V3{p.x + p.y, p.x + p.z, p.y + p.z} * V3{p.z, p.y, p.x}) * 2.0f) - 1.0f;
}

// Simplex noise in 3D: skews p onto the lattice to find the cell's base corner, orders the
// offset's components to pick the two middle corners, and sums each of the four corners' falloff
// to the fourth power times its gradient's dot product with the offset.
float snoise3(V3 p) {
    const float k1 = 0.333333333f;
    const float k2 = 0.166666667f;
    const V3 i = floor3(p + (p.x + p.y + p.z) * k1);
    const V3 d0 = p - (i - (i.x + i.y + i.z) * k2);
    // e flags which offset components exceed the next one; i1 and i2 then hold only 0s and 1s.
    const V3 e{step(0, d0.x - d0.y), step(0, d0.y - d0.z), step(0, d0.z - d0.x)};
    const V3 ezxy{e.z, e.x, e.y};
    const V3 i1 = e * (1.0f - ezxy);
    const V3 i2 = 1.0f - ezxy * (1.0f - e);
    const V3 d1 = d0 - (i1 - k2);
    const V3 d2 = d0 - (i2 - k1);
    const V3 d3 = d0 - 0.5f;
    // A corner whose squared offset is 0.6 or more contributes nothing.
    const float h[4] = {std::max(0.6f - dot(d0, d0), 0.0f), std::max(0.6f - dot(d1, d1), 0.0f),
                        std::max(0.6f - dot(d2, d2), 0.0f), std::max(0.6f - dot(d3, d3), 0.0f)};
    const float g[4] = {dot(d0, hash33(i)), dot(d1, hash33(i + i1)), dot(d2, hash33(i + i2)),
                        dot(d3, hash33(i + 1.0f))};
    float sum = 0;
    for (int k = 0; k < 4; ++k) {
        sum += h[k] * h[k] * h[k] * h[k] * g[k];
    }
    return 31.316f * sum;
}

// Falloff with distance: light1 goes as 1/(1 + a*d), light2 squares d, so light2(1, 5, 0.2) =
// 1/1.2.
float light1(float intensity, float a, float d) {
    return intensity / (1.0f + d * a);
}
float light2(float intensity, float a, float d) {
    return intensity / (1.0f + d * d * a);
}

struct Aura {
    V3 rgb;
    float a;
};

// One point of the aura in the orb's own space, with the ring near radius 0.8. Light appearance
// returns coverage in alpha beside a bright colour; dark appearance returns the colour divided by
// its brightest channel, with that channel as alpha.
Aura dibujar(V2 uv, const ui::OrbeUniforms& u) {
    auto U = [&u](OrbeU s) { return ui::slot(u, s); };
    const float rawLen = length(uv);
    // A point at the centre gets a fixed direction, so the normalisations below never divide by
    // zero.
    const V2 dir = rawLen > 0.0001f ? V2{uv.x / rawLen, uv.y / rawLen} : V2{1, 0};
    const V2 reachV{U(OrbeU::reachX), U(OrbeU::reachY)};
    const float reachAmount = length(reachV);
    const V2 reachDir =
        reachAmount > 0.00001f ? V2{reachV.x / reachAmount, reachV.y / reachAmount} : V2{1, 0};
    // 1 where the pixel points along reach, falling to exp(-6.4), about 0.0017, straight opposite.
    const float facing = std::exp((dir.x * reachDir.x + dir.y * reachDir.y - 1.0f) * 3.2f);

    // Pulls points toward the centre along reach, only from about radius 0.25 out, and never below
    // 0.
    const float len = std::max(rawLen - reachAmount * facing * ss(0.25f, 0.65f, rawLen), 0.0f);
    uv = {dir.x * len, dir.y * len};
    const float ang = std::atan2(dir.y, dir.x);
    const float invLen = len > 0 ? 1.0f / len : 0.0f;
    const float nearness = facing * U(OrbeU::near);

    const float n = snoise3({uv.x * 0.65f, uv.y * 0.65f, U(OrbeU::time) * 0.5f}) * 0.5f + 0.5f;
    const float wobble = U(OrbeU::wobble);
    // The ring radius wobbles with the noise: at wobble 0.9, r0 spans 0.764 to 0.836.
    const float r0 = mix(0.8f - 0.04f * wobble, 0.8f + 0.04f * wobble, n);
    // For len > 0 this is the distance along the pixel's own ray to the ring, |len - r0|.
    const float d0 = distance(uv, {r0 * invLen * uv.x, r0 * invLen * uv.y});

    const bool claro = U(OrbeU::claro) > 0.5f;
    // Glow falls off from the ring, wider with a larger glow, and is gone by 1.05 r0.
    float G = light1(1, 10.0f / U(OrbeU::glow), d0) * ss(1.05f * r0, r0, len);
    const float reach = std::max(U(OrbeU::bleed), 0.04f);
    const float innerFade = ss(r0 * (1.0f - 0.2f * reach), r0 * (1.0f - 0.05f * reach), len);
    // In light appearance bleed lifts the inner fade toward 1, by at most 0.665 of the way.
    G *= claro ? mix(innerFade, 1.0f, 0.665f * std::min(U(OrbeU::bleed), 1.0f)) : innerFade;
    const float body = ss(0.8f - 0.2f * reach, 0.8f, len);

    const float cl = std::cos(ang + U(OrbeU::swirl)) * 0.5f + 0.5f;

    const V2 head{std::cos(U(OrbeU::orbit)), std::sin(U(OrbeU::orbit))};
    const float d = distance(uv, {head.x * r0, head.y * r0});
    // Signed angle from the highlight's head to this pixel, in (-pi, pi]; the trail rises over the
    // first 0.35 rad behind it and decays over a span set by trail, and trail 0 turns it off
    // rather than divide by zero.
    const float lag = std::atan2(head.x * dir.y - head.y * dir.x, dir.x * head.x + dir.y * head.y);
    const float trail =
        U(OrbeU::trail) > 0
            ? ss(0, 0.35f, lag) * std::exp(-std::max(lag, 0.0f) * 2.6f / U(OrbeU::trail))
            : 0.0f;
    float H = (light2(1.5f, 5, d) + 0.6f * trail) * U(OrbeU::highlight);
    H *= light1(1, 50, d0);

    // 1 inside a noisy radius, easing to 0 at radius 1.
    const float E = ss(1, mix(0.6f, 1, 0.5f * n), len);
    const float band = G * E * body;
    // Band saturates at 0.82; the cube keeps heat small until near it, so band 0.41 gives 0.125.
    const float heatBase = std::clamp(band / 0.82f, 0.0f, 1.0f);
    const float heat = heatBase * heatBase * heatBase;

    // Bloom exists only outside the ring, within 0.4 of it.
    const float bloom = light2(1, 160.0f / U(OrbeU::glow), std::max(len - r0, 0.0f)) *
                        ss(0.4f, 0, len - r0) * (len >= r0 ? 1.0f : 0.0f);

    const V3 c1{U(OrbeU::c1r), U(OrbeU::c1g), U(OrbeU::c1b)};
    const V3 c2{U(OrbeU::c2r), U(OrbeU::c2g), U(OrbeU::c2b)};
    const V3 c3{U(OrbeU::c3r), U(OrbeU::c3g), U(OrbeU::c3b)};
    const V3 colBase = mix3(c1, c2, cl);

    const float echoD = std::abs(len - r0 - U(OrbeU::echoX));
    // A thin ring echoX beyond r0, scaled by echoY and zero past 0.12 from it.
    const float echo = light1(1, 60, echoD) * ss(0.12f, 0, echoD) * U(OrbeU::echoY);

    const V3 white{1, 1, 1};
    if (claro) {
        V3 lc = (colBase + H) * mix(1, E * body, 0.145f);
        const float a = std::clamp(G + 0.6f * echo, 0.0f, 1.0f);
        lc = mix3(lc, colBase,
                  std::clamp(G, 0.0f, 1.0f) *
                      std::clamp(0.4f * nearness + U(OrbeU::awake), 0.0f, 0.6f));
        lc = clamp3(mix3(lc, white, std::clamp(0.35f * H, 0.0f, 0.6f)), 0, 1);
        return {lc, a};
    }
    // Dark appearance puts brightness into the colour and then splits it into alpha and colour;
    // the 0.00001 keeps an all-black pixel finite.
    V3 col = mix3(c3, colBase, G);
    col = (col + H) * (E * body * (1.0f + U(OrbeU::awake) + 0.35f * nearness)) +
          mix3(colBase, white, 0.25f) * (heat * (0.28f + 0.3f * nearness));
    col = clamp3(col + colBase * (0.1f * bloom + echo), 0, 1);
    const float alpha = std::max({col.x, col.y, col.z});
    return {col * (1.0f / (alpha + 0.00001f)), alpha};
}

} // namespace

OrbeReferencePixel orbeReference(const ui::OrbeUniforms& u, float px, float py) {
    auto U = [&u](OrbeU s) { return ui::slot(u, s); };
    const float resX = U(OrbeU::resX);
    const float resY = U(OrbeU::resY);
    const float shorter = std::min(resX, resY);
    // At 120x72 the left edge, px = 0, maps to (0 - 60) / 72 * 2 = -1.667 and the bottom edge to
    // -1.
    V2 uv{(px - resX * 0.5f) / shorter * 2.0f, (py - resY * 0.5f) / shorter * 2.0f};
    uv = {uv.x * U(OrbeU::scale), uv.y * U(OrbeU::scale)};
    const float s = std::sin(U(OrbeU::rotation));
    const float c = std::cos(U(OrbeU::rotation));
    uv = {c * uv.x - s * uv.y, s * uv.x + c * uv.y};

    const Aura aura = dibujar(uv, u);
    // Less than half a 1/255 step either way, varying by position.
    const float dither =
        (fract(std::sin(px * 12.9898f + py * 78.233f) * 43758.5453f) - 0.5f) / 255.0f;
    const float opacity = U(OrbeU::opacity);
    // Opacity above 1 raises contrast: alpha under 0.18 drops out and the rest is stretched, so
    // aura.a 0.5 at opacity 1.7 gives 0.544.
    const float a0 =
        opacity > 1 ? std::clamp((aura.a - 0.18f) * opacity, 0.0f, 1.0f) : aura.a * opacity;
    const float alpha = std::clamp(a0 * U(OrbeU::reveal) + dither, 0.0f, 1.0f);
    // k makes light appearance scale colour by alpha once and dark appearance by alpha twice.
    const float k = U(OrbeU::claro) > 0.5f ? 1.0f : alpha;
    return {aura.rgb.x * alpha * k, aura.rgb.y * alpha * k, aura.rgb.z * alpha * k, alpha};
}

} // namespace wyndlark::testkit
