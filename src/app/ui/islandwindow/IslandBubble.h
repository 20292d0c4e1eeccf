#pragma once

#include <QRect>
#include <functional>
#include <memory>

namespace wyndlark::ui {

class IslandBubbleView;
class IslandPanel;

// The window of a follower's bubble beside the leader's pill. It is never ordered out once
// shown: hidden, it is a transparent window that lets clicks through and stays where it stood.
// Every secondary click on it goes to `onSecondaryClick`. It never takes focus. Main thread only.
class IslandBubble {
public:
    IslandBubble(std::function<void()> onTap, std::function<void(bool)> onHover,
                 std::function<void()> onSecondaryClick);
    ~IslandBubble();
    IslandBubble(const IslandBubble&) = delete;
    IslandBubble& operator=(const IslandBubble&) = delete;

    // `frame` in Qt's coordinates.
    void show(const QRect& frame, double diameter);
    void hide(const QRect& frame, double diameter);

    [[nodiscard]] IslandPanel& panel() const { return *m_panel; }
    [[nodiscard]] IslandBubbleView& view() const { return *m_view; }

private:
    std::unique_ptr<IslandPanel> m_panel;
    IslandBubbleView* m_view;
};

} // namespace wyndlark::ui
