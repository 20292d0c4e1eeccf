#pragma once

#include "app/ui/brand/Animator.h"
#include "app/ui/orb/OrbPhase.h"
#include "app/ui/orb/OrbeAura.h"
#include "runtime/Clock.h"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace wyndlark::ui {

class OrbeMotor;
class OrbeView;

// The orb: a dark disc with the charged mark in it and, around it, the aura drawn on the GPU. The
// orb lays out as its disc; the aura, `auraScale` times as wide, spills beyond it underneath
// (it lives beside the orb in the orb's parent, so the parent does not clip it) and takes no
// pointer events. Without GL the orb shows its disc and mark only. Main thread only.
class ZuvuOrb final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        double diameter = 26;
        OrbPhase phase = OrbPhase::idle;
        double auraScale = 1.9;
        bool pausedWhenIdle = false;
    };

    // `motor` null: no aura.
    ZuvuOrb(Options options, runtime::Clock& clock, OrbeMotor* motor, QWidget* parent = nullptr);
    // On the live clock with the process's GL objects.
    explicit ZuvuOrb(Options options, QWidget* parent = nullptr);
    ~ZuvuOrb() override;

    [[nodiscard]] OrbPhase phase() const { return m_options.phase; }
    void setPhase(OrbPhase phase);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Puts the aura centred under the disc, beside the orb in its parent.
    void placeAura();
    // Feeds the aura what changed since it was last fed.
    void feedAura();

    Options m_options;
    runtime::Clock& m_clock;
    OrbeMotor* m_motor;
    QPointer<OrbeView> m_aura;
    std::optional<OrbeAura> m_fed;
    AnimatedValue m_charge;
};

} // namespace wyndlark::ui
