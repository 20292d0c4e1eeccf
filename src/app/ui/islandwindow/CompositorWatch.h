#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

namespace wyndlark::ui {

// Whether a compositing manager runs on the X server's default screen, followed as managers come
// and go: one runs while a client owns the screen's _NET_WM_CM_S<n> selection. Without one, the
// clear pixels of a translucent window show black. One per process, on X only. Main thread only.
class CompositorWatch final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // The process's watch; null where the views do not run on an X server.
    [[nodiscard]] static CompositorWatch* shared();
    ~CompositorWatch() override;

    [[nodiscard]] bool active() const { return m_active; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void activeChanged(bool active);

private:
    CompositorWatch();
    void read();

    unsigned long m_selection = 0;
    int m_fixesEvents = -1;
    bool m_active = false;
};

} // namespace wyndlark::ui
