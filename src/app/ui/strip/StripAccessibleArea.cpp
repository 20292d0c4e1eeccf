/*
 * Sets up the invisible accessible child: mouse events pass through, it paints no background, and
 * it starts hidden.
 */
#include "app/ui/strip/StripAccessibleArea.h"

namespace wyndlark::ui {

StripAccessibleArea::StripAccessibleArea(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

} // namespace wyndlark::ui
