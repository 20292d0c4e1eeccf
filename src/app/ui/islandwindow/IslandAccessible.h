#pragma once

#include <QAccessibleWidget>
#include <functional>

namespace wyndlark::ui {

// The island and a follower's bubble as assistive technologies see them: one element named
// "Wyndlark" that contains its children, a button while a press would act as a click does, and
// then its press action is that click. Main thread only.
class IslandAccessible final : public QAccessibleWidget {
public:
    IslandAccessible(QWidget* widget, std::function<bool()> pressable, std::function<void()> press);

    [[nodiscard]] QAccessible::Role role() const override;
    [[nodiscard]] QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

    // Makes the island's view and the bubble's view such elements; once per process is enough,
    // more is harmless.
    static void install();

private:
    std::function<bool()> m_pressable;
    std::function<void()> m_press;
};

} // namespace wyndlark::ui
