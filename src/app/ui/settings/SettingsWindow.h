#pragma once

#include "app/shell/views/ShellViews.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace wyndlark::ui {

// An ordinary window around content made on demand: the content is made once, at the first
// `show()`, and kept with its state for the life of the object; closing the window hides it. The
// window opens at the content's size, and keeps to it while content of a fixed size changes.
// `show()` centres the window only when it was not showing (one already open keeps its place),
// then raises and activates it. Main thread.
class SettingsWindow final : public ShellWindow {
public:
    using Content = std::function<std::unique_ptr<QWidget>()>;

    SettingsWindow(QString title, Content content);
    ~SettingsWindow() override;

    void show() override;
    void close() override;

    // Absent until the first show.
    [[nodiscard]] QWidget* window() const { return m_window.get(); }
    [[nodiscard]] QWidget* content() const { return m_content; }

private:
    class Exposures;

    QString m_title;
    Content m_make;
    std::unique_ptr<QWidget> m_window;
    QWidget* m_content = nullptr;
    std::unique_ptr<Exposures> m_exposures;
};

} // namespace wyndlark::ui
