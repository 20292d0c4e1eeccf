#pragma once

#include <QWidget>

namespace wyndlark::ui {

// The session's status dot beside a status word: lime and glowing while a session runs, grey
// otherwise. Main thread.
class StatusDot final : public QWidget {
public:
    explicit StatusDot(QWidget* parent = nullptr);

    void setActive(bool active);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_active = false;
};

} // namespace wyndlark::ui
