/*
 * Attaches a Look and an Animator to widget trees through dynamic properties. install tags a root
 * with a pointer to the environment, and forceAppearance tags a subtree with an appearance. of and
 * lookOf walk up the parent chain to the nearest tags and fall back to the process-wide system
 * environment. setLook repaints every tracked root, and for the system environment every top-level
 * window, then emits changed.
 */
#include "app/ui/brand/LookEnvironment.h"

#include "platform/LookMonitor.h"
#include "runtime/MainThread.h"

#include <QApplication>
#include <QVariant>

namespace wyndlark::ui {

namespace {

constexpr const char* kEnvironmentProperty = "wyndlarkLookEnvironment";
constexpr const char* kAppearanceProperty = "wyndlarkAppearance";

// update only schedules a paint; each descendant is asked as well, so children also redraw with
// the new look.
void repaint(QWidget& widget) {
    widget.update();
    for (QWidget* child : widget.findChildren<QWidget*>()) {
        child->update();
    }
}

} // namespace

LookEnvironment::LookEnvironment(Look look, Animator& animator, QObject* parent)
    : QObject(parent)
    , m_look(look)
    , m_animator(animator) {}

LookEnvironment::~LookEnvironment() {
    for (const QPointer<QWidget>& root : m_roots) {
        // Clears only tags that still point here; a root that has since been given another
        // environment keeps it.
        if (root && root->property(kEnvironmentProperty).value<QObject*>() == this) {
            root->setProperty(kEnvironmentProperty, QVariant());
        }
    }
}

LookEnvironment& LookEnvironment::system() {
    runtime::assertMainThread();
    // Never destroyed: widgets of static objects may still paint while the process ends.
    static auto* environment = [] {
        // The monitor has no parent and is never freed; its changed signal feeds setLook for as
        // long as the process runs.
        auto* monitor = new platform::LookMonitor();
        auto* made = new LookEnvironment(Look::fromSettings(monitor->settings()), Animator::live());
        // Widgets with no installed environment read the system's, which is why only this one
        // repaints every top-level window.
        made->m_system = true;
        QObject::connect(monitor, &platform::LookMonitor::changed, made,
                         [made](const platform::LookSettings& settings) {
                             made->setLook(Look::fromSettings(settings));
                         });
        return made;
    }();
    return *environment;
}

void LookEnvironment::setLook(const Look& look) {
    if (look == m_look) {
        return;
    }
    m_look = look;
    if (m_system) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            repaint(*window);
        }
    }
    // Roots destroyed since install are pruned first, so repaint never dereferences a null
    // pointer.
    std::erase_if(m_roots, [](const QPointer<QWidget>& root) { return root.isNull(); });
    for (const QPointer<QWidget>& root : m_roots) {
        repaint(*root);
    }
    emit changed();
}

void LookEnvironment::install(QWidget& root) {
    // Stored as a QObject pointer so that of can recover it with qobject_cast.
    root.setProperty(kEnvironmentProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    m_roots.emplace_back(&root);
    repaint(root);
}

void LookEnvironment::forceAppearance(QWidget& subtree, std::optional<Appearance> appearance) {
    // An empty optional stores an invalid QVariant, which lookOf treats as no force.
    subtree.setProperty(kAppearanceProperty,
                        appearance ? QVariant(static_cast<int>(*appearance)) : QVariant());
    repaint(subtree);
}

LookEnvironment& LookEnvironment::of(const QWidget& widget) {
    for (const QWidget* w = &widget; w != nullptr; w = w->parentWidget()) {
        const QVariant installed = w->property(kEnvironmentProperty);
        if (installed.isValid()) {
            // A tag whose object is not a LookEnvironment is passed over, and the search continues
            // upward.
            if (auto* environment = qobject_cast<LookEnvironment*>(installed.value<QObject*>())) {
                return *environment;
            }
        }
    }
    return system();
}

Look LookEnvironment::lookOf(const QWidget& widget) {
    Look look = of(widget).look();
    // The nearest forced appearance wins wherever the environment was installed, but only the
    // appearance: the accessibility options still come from the environment.
    for (const QWidget* w = &widget; w != nullptr; w = w->parentWidget()) {
        const QVariant forced = w->property(kAppearanceProperty);
        if (forced.isValid()) {
            look.appearance = static_cast<Appearance>(forced.toInt());
            break;
        }
    }
    return look;
}

} // namespace wyndlark::ui
