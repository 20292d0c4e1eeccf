#pragma once

#include "app/ui/orb/OrbPhase.h"
#include "app/ui/orb/OrbeU.h"
#include "runtime/Clock.h"

#include <array>

namespace wyndlark::ui {

// The aura's animation state and the parameters it sends each frame, free of any toolkit: the
// view decides when a frame runs and hands the step its length.
class OrbeState {
public:
    using Colour = std::array<float, 3>;

    // A new orb grows in with a burst of swirl, unless Reduce Motion is on: then it is shown
    // whole from its first frame.
    explicit OrbeState(bool reduceMotion);

    [[nodiscard]] OrbPhase phase() const { return m_phase; }
    // Retargets the colours, which then ease toward the new phase's; false when unchanged.
    bool setPhase(OrbPhase phase);
    [[nodiscard]] bool claro() const { return m_claro; }
    // Snaps the colours to the new appearance's; false when unchanged.
    bool setClaro(bool claro);
    // A growth of the text counter kicks the text impulse by 1/28 per step, up to 1; an
    // unchanged or smaller counter leaves it alone.
    void setTextCount(int count);

    // Advances the animation by `dt`; Reduce Motion stops every movement and lets the springs
    // settle.
    void step(runtime::Seconds dt, bool reduceMotion);
    // Jumps to the look the animation settles on: revealed, no kick, colours on target.
    void settle();

    // The parameter block for a drawable of `pixels` wide by high whose bounds' smaller side is
    // `smallerSidePoints`.
    [[nodiscard]] OrbeUniforms uniforms(int pixelWidth, int pixelHeight,
                                        double smallerSidePoints) const;

    [[nodiscard]] float reveal() const { return m_reveal; }
    [[nodiscard]] float kick() const { return m_kick; }
    [[nodiscard]] float textImpulse() const { return m_impulsoTexto; }
    [[nodiscard]] const std::array<Colour, 3>& colours() const { return m_colores; }
    [[nodiscard]] const std::array<Colour, 3>& targetColours() const { return m_colorMeta; }

    // The three ring colours a phase aims at in an appearance.
    [[nodiscard]] static std::array<Colour, 3> targetColours(OrbPhase phase, bool claro);

private:
    OrbPhase m_phase = OrbPhase::idle;
    bool m_claro = false;
    int m_textCount = 0;

    float m_t = 0;
    float m_reloj = 0;
    float m_swirl = 0;
    float m_orbit = 1.5707963f;
    float m_rotation = 0;
    float m_echo = 1;
    float m_reachX = 0;
    float m_reachY = 0;
    float m_reachVX = 0;
    float m_reachVY = 0;
    float m_near = 0;
    float m_awake = 0;
    float m_pulse = 0;
    float m_pulseV = 0;
    float m_kick = 1.2f;
    float m_reveal = 0;
    float m_voz = 0;
    float m_envolvente = 0;
    float m_desdeEco = 1;
    float m_impulsoTexto = 0;
    float m_wobble = 1;
    float m_highlight = 1;
    float m_trail = 1;
    float m_velocidad = 0.35f;
    std::array<Colour, 3> m_colores;
    std::array<Colour, 3> m_colorMeta;
};

} // namespace wyndlark::ui
