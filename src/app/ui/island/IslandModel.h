#pragma once

#include <QObject>
#include <QSizeF>

namespace wyndlark::ui {

// The observable state of one island: its mode, the notch it hangs from, the hosted panel's
// height, the pointer and whether the closed island shows the compact activity. The window writes
// the mode, the notch and the compact flag; the view writes the panel height and the pointer.
// Writing the value already held notifies nobody, so repeated writes cause no redraw. Main thread
// only.
class IslandModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QSizeF notch READ notch WRITE setNotch NOTIFY notchChanged)
    Q_PROPERTY(double panelHeight READ panelHeight WRITE setPanelHeight NOTIFY panelHeightChanged)
    Q_PROPERTY(
        bool pointerInside READ pointerInside WRITE setPointerInside NOTIFY pointerInsideChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)

public:
    // closed hugs the notch (empty, or the compact activity beside it); peek has grown below it
    // with the status lines; panel hosts the menu-bar panel.
    enum class Mode { closed, peek, panel };
    Q_ENUM(Mode)

    explicit IslandModel(QObject* parent = nullptr);

    [[nodiscard]] Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    // Width 0: the screen has no notch, and the closed island no width.
    [[nodiscard]] QSizeF notch() const { return m_notch; }
    void setNotch(QSizeF notch);
    // As last measured by the view, its bottom margin included.
    [[nodiscard]] double panelHeight() const { return m_panelHeight; }
    void setPanelHeight(double height);
    [[nodiscard]] bool pointerInside() const { return m_pointerInside; }
    void setPointerInside(bool inside);
    [[nodiscard]] bool compact() const { return m_compact; }
    void setCompact(bool compact);

signals:
    void modeChanged(wyndlark::ui::IslandModel::Mode mode);
    void notchChanged(QSizeF notch);
    void panelHeightChanged(double height);
    void pointerInsideChanged(bool inside);
    void compactChanged(bool compact);

private:
    Mode m_mode = Mode::closed;
    QSizeF m_notch{0, 24};
    double m_panelHeight = 560;
    bool m_pointerInside = false;
    bool m_compact = false;
};

} // namespace wyndlark::ui
