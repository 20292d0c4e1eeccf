#pragma once

#include "app/ui/screens/Screen.h"
#include "app/ui/screens/ScreenSpace.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QScreen;

namespace wyndlark::platform {
class SimStateWatcher;
}

namespace wyndlark::ui {

// The machine's screens, converted once from Qt's to the views' global coordinates, the primary
// screen first, each with the notch the simulated machine gives it. A screen added, removed or
// moved, a new primary screen or a changed notch is a screen-parameters event: the list is
// measured again and `parametersChanged` is emitted when it differs. Main thread only.
class Screens final : public QObject {
    Q_OBJECT

public:
    // `root` is the platform root (platform::root() by default).
    explicit Screens(QString root = {}, QObject* parent = nullptr);
    ~Screens() override;

    // Empty when Qt has no screen.
    [[nodiscard]] const std::vector<Screen>& screens() const { return m_screens; }
    [[nodiscard]] const ScreenSpace& space() const { return m_space; }
    // The screen named `name`; absent when there is none.
    [[nodiscard]] std::optional<Screen> named(const QString& name) const;

signals:
    void parametersChanged();

private:
    void watch(QScreen* screen);
    void remeasure();

    QString m_root;
    ScreenSpace m_space;
    std::vector<Screen> m_screens;
    std::unique_ptr<platform::SimStateWatcher> m_watcher;
};

} // namespace wyndlark::ui
