#pragma once

#include "app/ui/brand/Animator.h"
#include "app/ui/brand/Look.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

namespace wyndlark::ui {

// The look and the animator that the views under a widget read. One environment, the system's,
// follows the machine's settings; a window (or a test) may install another on its root, and a
// subtree may force an appearance on what lies below it (a carbon block is always dark). Views
// resolve it at each paint, so a change repaints them and nothing has to be rebuilt. Main thread
// only.
class LookEnvironment final : public QObject {
    Q_OBJECT

public:
    LookEnvironment(Look look, Animator& animator, QObject* parent = nullptr);
    // The widgets it was installed on read the system's from then on.
    ~LookEnvironment() override;

    // The machine's: its appearance and accessibility options, followed as they change, and the
    // live animator.
    [[nodiscard]] static LookEnvironment& system();

    [[nodiscard]] const Look& look() const { return m_look; }
    [[nodiscard]] Animator& animator() const { return m_animator; }
    // Changes the look and repaints the widgets that read it.
    void setLook(const Look& look);

    // Makes `root` and the widgets under it read this environment.
    void install(QWidget& root);
    // Draws `subtree` in `appearance` whatever the environment says; nothing undoes the force.
    static void forceAppearance(QWidget& subtree, std::optional<Appearance> appearance);

    // What `widget` sees: the nearest installed environment's look (the system's when none), with
    // the appearance forced nearest to it.
    [[nodiscard]] static Look lookOf(const QWidget& widget);
    [[nodiscard]] static LookEnvironment& of(const QWidget& widget);

signals:
    void changed();

private:
    Look m_look;
    Animator& m_animator;
    std::vector<QPointer<QWidget>> m_roots;
    bool m_system = false;
};

} // namespace wyndlark::ui
