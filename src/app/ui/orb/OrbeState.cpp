/*
 * Animates the orb's aura as plain numbers that the view turns into the shader's parameter block.
 * Each phase sets targets that step() eases toward with exponential smoothing and damped springs.
 * A speaking level follows a text impulse fed by setTextCount() and drives the awake phase and its
 * echoes. Three clocks, m_t, m_reloj and m_orbit, advance only while motion is allowed. uniforms()
 * then maps this state, with easing curves, onto the slots in OrbeU order.
 */
#include "app/ui/orb/OrbeState.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wyndlark::ui {

namespace {

// Splits a 24-bit value into its three bytes, highest first, each divided by 255, so a byte of
// 0xFF becomes 1.0.
constexpr OrbeState::Colour rgb(int value) {
    return {static_cast<float>((value >> 16) & 0xFF) / 255.0f,
            static_cast<float>((value >> 8) & 0xFF) / 255.0f,
            static_cast<float>(value & 0xFF) / 255.0f};
}

constexpr OrbeState::Colour offWhite = rgb(0xF5F3EE);
constexpr OrbeState::Colour darkGrey = rgb(0x28282D);
constexpr OrbeState::Colour lime = rgb(0xE7FF51);
constexpr OrbeState::Colour nearBlack = rgb(0x111111);

// x eases toward target with time constant tau over dt.
void ease(float& x, float target, float tau, float dt) {
    // Closes the fraction 1 - e^(-dt/tau) of the gap, so the result does not depend on how the
    // time is cut into frames: two steps of dt/2 land where one step of dt would. With dt equal to
    // tau, about 63% of the gap is closed.
    x += (target - x) * (1.0f - std::exp(-dt / tau));
}

} // namespace

// m_colorMeta is copied from m_colores, which is declared and so built first, so both start on the
// idle, dark targets.
OrbeState::OrbeState(bool reduceMotion)
    : m_colores(targetColours(OrbPhase::idle, false))
    , m_colorMeta(m_colores) {
    if (reduceMotion) {
        // No kick and a full reveal make uniforms() draw the finished ring at once.
        m_kick = 0;
        m_reveal = 1;
    }
}

// Slot 0 is the first ring colour. Idle and loading swap the neutral and lime colours between the
// first two rings, and the third ring is the same in every phase.
std::array<OrbeState::Colour, 3> OrbeState::targetColours(OrbPhase phase, bool claro) {
    const Colour neutral = claro ? darkGrey : offWhite;
    switch (phase) {
    case OrbPhase::idle:
        return {neutral, lime, nearBlack};
    case OrbPhase::loading:
        return {lime, neutral, nearBlack};
    case OrbPhase::awake:
        break;
    }
    // The awake phase, and any value the switch does not list, aim at lime on both of the first
    // two rings.
    return {lime, lime, nearBlack};
}

bool OrbeState::setPhase(OrbPhase phase) {
    if (phase == m_phase) {
        return false;
    }
    m_phase = phase;
    // Only the target changes here; step() eases m_colores toward it with a time constant of 0.35
    // s.
    m_colorMeta = targetColours(phase, m_claro);
    return true;
}

bool OrbeState::setClaro(bool claro) {
    if (claro == m_claro) {
        return false;
    }
    m_claro = claro;
    m_colorMeta = targetColours(m_phase, claro);
    // The current colours jump together with the target, so no cross-fade between appearances is
    // ever drawn.
    m_colores = m_colorMeta;
    return true;
}

void OrbeState::setTextCount(int count) {
    // The count is stored even when it shrinks, so a later growth is measured from the smaller
    // value. For example, going from 0 to 7 adds 0.25 to the impulse.
    const int grown = count - m_textCount;
    m_textCount = count;
    if (grown > 0) {
        m_impulsoTexto = std::min(m_impulsoTexto + static_cast<float>(grown) / 28.0f, 1.0f);
    }
}

void OrbeState::settle() {
    m_reveal = 1;
    m_kick = 0;
    m_colores = m_colorMeta;
}

void OrbeState::step(runtime::Seconds length, bool reduceMotion) {
    // The length of the step is in seconds. m is 0 under Reduce Motion: it stops every clock below
    // and pulls the spring targets to zero, while the springs keep integrating and so come to
    // rest.
    const auto dt = static_cast<float>(length.count());
    const float m = reduceMotion ? 0.0f : 1.0f;
    const bool awake = m_phase == OrbPhase::awake;
    const bool loading = m_phase == OrbPhase::loading;

    // The impulse decays with a time constant of 0.28 s, to about 37% after 0.28 s.
    m_impulsoTexto *= std::exp(-dt / 0.28f);
    // Fast attack, slow release.
    const float vozTarget = awake ? m_impulsoTexto : 0.0f;
    ease(m_voz, vozTarget, m_voz < vozTarget ? 0.06f : 0.22f, dt);
    // m_envolvente is a slower copy of the speaking level. A rise of more than 0.1 above it, with
    // at least 0.3 s since the last echo, counts as a new burst. m_desdeEco starts at 1, so the
    // first burst can fire at once.
    ease(m_envolvente, m_voz, 0.45f, dt);
    m_desdeEco += dt;
    if (awake && m_voz - m_envolvente > 0.1f && m_desdeEco > 0.3f && m > 0) {
        // The burst pushes the pulse spring's velocity, restarts the echo ramp and raises the kick
        // to at least 0.5.
        m_pulseV += 0.5f * m_voz + 0.25f;
        m_echo = 0;
        m_kick = std::max(m_kick, 0.5f);
        m_desdeEco = 0;
    }

    switch (m_phase) {
    case OrbPhase::idle:
        ease(m_velocidad, 0.35f, 0.35f, dt);
        ease(m_wobble, 0.9f, 0.12f, dt);
        ease(m_highlight, 1.0f, 0.15f, dt);
        ease(m_trail, 1.0f, 0.4f, dt);
        ease(m_awake, 0.05f, 0.12f, dt);
        break;
    case OrbPhase::loading:
        ease(m_velocidad, 1.6f, 0.35f, dt);
        ease(m_wobble, 1.6f, 0.12f, dt);
        ease(m_highlight, 1.4f, 0.15f, dt);
        ease(m_trail, 2.1f, 0.4f, dt);
        ease(m_awake, 0.16f, 0.12f, dt);
        break;
    case OrbPhase::awake:
        ease(m_velocidad, 0.9f + 1.4f * m_voz, 0.35f, dt);
        ease(m_wobble, 1.0f + 1.8f * m_voz, 0.12f, dt);
        ease(m_highlight, 1.0f + 0.7f * m_voz, 0.15f, dt);
        ease(m_trail, 1.0f, 0.4f, dt);
        ease(m_awake, 0.08f + 0.4f * m_voz, 0.12f, dt);
        break;
    }
    // m_near is only ever eased toward 0 here.
    ease(m_near, 0.0f, 0.12f, dt);

    for (std::size_t i = 0; i < m_colores.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            ease(m_colores[i][c], m_colorMeta[i][c], 0.35f, dt);
        }
    }

    // The reach follows the orbit while awake and drifts slowly otherwise, on the clock as it
    // was before this step.
    float reachTargetX = 0.006f * std::sin(0.37f * m_reloj);
    float reachTargetY = 0.006f * std::cos(0.29f * m_reloj);
    if (awake) {
        reachTargetX = 0.04f * m_voz * std::cos(m_orbit);
        reachTargetY = 0.04f * m_voz * std::sin(m_orbit);
    }
    // Each axis is a damped spring with stiffness 70 and damping 7. The velocity is updated first
    // and the position then moves with the new velocity.
    m_reachVX += dt * (70.0f * (m * reachTargetX - m_reachX) - 7.0f * m_reachVX);
    m_reachX += dt * m_reachVX;
    m_reachVY += dt * (70.0f * (m * reachTargetY - m_reachY) - 7.0f * m_reachVY);
    m_reachY += dt * m_reachVY;

    // Rendered time runs at the phase's speed, while m_reloj counts plain seconds.
    const float advance = m * dt * m_velocidad;
    m_t += advance;
    m_reloj += m * dt;
    // The swirl advances twice as fast as time, and more so while the kick is high.
    m_swirl += 2.0f * advance * (m_kick + 1.0f);
    // The echo ramps from 0 to 1 over 1.2 s after each burst and then holds at 1.
    m_echo = std::min(m_echo + dt / 1.2f, 1.0f);
    m_rotation += m * dt * (loading ? 0.5f : 0.03f);
    m_orbit -= (loading ? 2.8f : 1.0f) * advance;
    // Wraps the angle into [-π, π], so the value never grows large enough to lose float precision.
    m_orbit = std::atan2(std::sin(m_orbit), std::cos(m_orbit));

    // The pulse breathes on the clock as it is after this step.
    const float turn = 2.0f * std::numbers::pi_v<float> * m_reloj;
    float pulseTarget = 0.05f * m_voz;
    if (m_phase == OrbPhase::idle) {
        // Breathes with a period of 4 s, since sin(2π·t/4) repeats every 4 s; the loading branch
        // uses a period of 0.9 s.
        pulseTarget = 0.008f * std::sin(turn / 4.0f);
    } else if (loading) {
        pulseTarget = 0.012f * std::sin(turn / 0.9f);
    }
    // The pulse is a stiffer spring, with stiffness 170 and damping 11.
    m_pulseV += dt * (-170.0f * (m_pulse - m * pulseTarget) - 11.0f * m_pulseV);
    m_pulse += dt * m_pulseV;

    // The kick halves in about 0.28 s. While loading, it is held at a floor of at least 0.35.
    m_kick *= std::exp(-2.5f * dt);
    if (loading && m_kick <= 0.35f) {
        m_kick = 0.35f;
    }
    if (m_reveal < 1) {
        // The reveal ramps from 0 to 1 over 0.9 s.
        m_reveal = std::min(m_reveal + dt / 0.9f, 1.0f);
    }
}

OrbeUniforms OrbeState::uniforms(int pixelWidth, int pixelHeight, double smallerSidePoints) const {
    OrbeUniforms u{};
    // Writes by slot name, so the order of the calls below does not matter.
    auto set = [&u](OrbeU s, float value) { slot(u, s) = value; };
    set(OrbeU::resX, static_cast<float>(pixelWidth));
    set(OrbeU::resY, static_cast<float>(pixelHeight));
    set(OrbeU::time, m_t);
    set(OrbeU::rotation, m_rotation);
    set(OrbeU::reachX, m_reachX);
    set(OrbeU::reachY, m_reachY);
    set(OrbeU::near, m_near);
    set(OrbeU::awake, m_awake);
    for (std::size_t i = 0; i < m_colores.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            // The colours fill nine consecutive slots starting at c1r, ring by ring. For example,
            // ring 1, channel 2 lands at c1r + 5, which is c2b.
            u[static_cast<std::size_t>(OrbeU::c1r) + 3 * i + c] = m_colores[i][c];
        }
    }
    // The ring grows in with a slight overshoot: B is 0 at r = 0, 1 at r = 1 and about 1.05
    // near r = 0.64.
    const float r = m_reveal - 1.0f;
    // With r running from -1 to 0, grown goes from 1 - 2.2 + 1.2 = 0 to 1.
    const float grown = 1.0f + 2.2f * r * r * r + 1.2f * r * r;
    set(OrbeU::scale, 1.0f / ((0.62f + 0.38f * grown) * 0.86f * (1.0f + m_pulse)));
    set(OrbeU::wobble, m_wobble);
    set(OrbeU::glow, 1);
    set(OrbeU::bleed, 1);
    set(OrbeU::highlight, m_claro ? std::min(m_highlight, 1.1f) : m_highlight);
    set(OrbeU::swirl, m_swirl);
    set(OrbeU::orbit, m_orbit);
    set(OrbeU::echoX, 0.55f * m_echo);
    set(OrbeU::echoY, m_echo < 1 ? (1 - m_echo) * (1 - m_echo) : 0.0f);
    // The drawn reveal finishes at m_reveal 0.55, with a smoothstep: at m_reveal 0.275, s is 0.5
    // and the slot gets 0.5.
    const float s = std::min(m_reveal / 0.55f, 1.0f);
    set(OrbeU::reveal, s * s * (3 - 2 * s));
    float opacity = 1;
    if (m_claro) {
        // The light appearance strengthens the aura, more on small orbs whose smaller side is
        // under 64 points.
        opacity = smallerSidePoints < 64 ? 1.7f : 1.3f;
    }
    set(OrbeU::opacity, opacity);
    set(OrbeU::trail, m_trail);
    set(OrbeU::claro, m_claro ? 1.0f : 0.0f);
    return u;
}

} // namespace wyndlark::ui
