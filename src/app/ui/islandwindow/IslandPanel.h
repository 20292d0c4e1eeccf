#pragma once

#include <QRegion>
#include <QWidget>
#include <functional>
#include <optional>

namespace wyndlark::ui {

// The window that carries the island or a bubble: frameless, always on top, translucent, a tool
// window shown without taking focus. It takes focus only while `acceptsKey` is set, lets the
// pointer through while `ignoresMouse` is set, and offers every secondary click (a right press,
// or a left press with Control) inside it to `onSecondaryClick` first, which consumes it by
// returning true. Given an outline, it takes the pointer only inside it; on an X server without a
// compositor, whose clear pixels show black, only the outline shows at all. Main thread only.
class IslandPanel final : public QWidget {
    Q_OBJECT

public:
    explicit IslandPanel(QWidget* parent = nullptr);
    ~IslandPanel() override;

    [[nodiscard]] bool acceptsKey() const { return m_acceptsKey; }
    void setAcceptsKey(bool accepts);
    [[nodiscard]] bool ignoresMouse() const { return m_ignoresMouse; }
    void setIgnoresMouse(bool ignores);
    void setOnSecondaryClick(std::function<bool()> onSecondaryClick) {
        m_onSecondaryClick = std::move(onSecondaryClick);
    }
    // What the window holds, in its own coordinates; absent, all of the window counts.
    [[nodiscard]] const std::optional<QRegion>& outline() const { return m_outline; }
    void setOutline(std::optional<QRegion> outline);
    // Shows it and raises it above other windows without activating it.
    void orderFront();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The flags live on the window handle: changing a shown widget's flags would hide it.
    void applyHandleFlags();
    // Gives the X window the shapes its outline, the pointer's pass-through and the compositor's
    // presence call for. An X window's input region set once never follows the window's size:
    // every change of either is applied here.
    void applyShapes();

    struct Shapes {
        std::optional<QRegion> input;
        std::optional<QRegion> bounding;
        bool operator==(const Shapes&) const = default;
    };

    bool m_acceptsKey = false;
    bool m_ignoresMouse = false;
    std::optional<QRegion> m_outline;
    // As the X window last got them; absent until it has any, and for a new X window.
    std::optional<Shapes> m_applied;
    std::function<bool()> m_onSecondaryClick;
};

} // namespace wyndlark::ui
