#pragma once

#include <QWidget>
#include <functional>

namespace wyndlark::ui {

// The window that carries the island or a bubble: frameless, always on top, translucent, a tool
// window shown without taking focus. It takes focus only while `acceptsKey` is set, lets the
// pointer through while `ignoresMouse` is set, and offers every secondary click (a right press,
// or a left press with Control) inside it to `onSecondaryClick` first, which consumes it by
// returning true. Main thread only.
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
    // Shows it and raises it above other windows without activating it.
    void orderFront();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The flags live on the window handle: changing a shown widget's flags would hide it.
    void applyHandleFlags();

    bool m_acceptsKey = false;
    bool m_ignoresMouse = false;
    std::function<bool()> m_onSecondaryClick;
};

} // namespace wyndlark::ui
