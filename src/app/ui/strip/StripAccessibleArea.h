#pragma once

#include <QWidget>

namespace wyndlark::ui {

// A part of the strip as assistive technologies see it: an invisible child over the part's
// rectangle that carries its name and description. The strip draws the part and takes its
// clicks; the area is shown exactly while the part is reachable. Main thread only.
class StripAccessibleArea final : public QWidget {
    Q_OBJECT

public:
    explicit StripAccessibleArea(QWidget* parent);
};

} // namespace wyndlark::ui
