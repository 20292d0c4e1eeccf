#pragma once

#include "app/ui/panel/PanelActions.h"

#include <QWidget>

class QLabel;

namespace wyndlark::ui {

class PanelSource;

// What the island hosts in place of the panel until the panel's controls come: as wide as the
// panel, it says whether a session runs and its countdown, and offers the strip's typed
// duration, so that a session can still be started and extended. Main thread only.
class PanelPlaceholder final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 344;

    PanelPlaceholder(PanelSource& source, PanelActions actions, QWidget* parent = nullptr);

private:
    void follow();

    PanelSource& m_source;
    QLabel* m_status;
};

} // namespace wyndlark::ui
