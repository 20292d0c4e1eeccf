#pragma once

#include <QAccessibleWidget>
#include <functional>

namespace wyndlark::ui {

// The strip's mark and the hold-to-end ring and bar as assistive technologies see them: buttons
// whose press action acts at once (the ring and the bar without their hold). Main thread only.
class PressableAccessible final : public QAccessibleWidget {
public:
    PressableAccessible(QWidget* widget, std::function<void()> press);

    [[nodiscard]] QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

    // Makes the mark, the ring and the bar such buttons; once per process is enough, more is
    // harmless.
    static void install();

private:
    std::function<void()> m_press;
};

} // namespace wyndlark::ui
