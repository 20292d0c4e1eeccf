#pragma once

#include <QString>
#include <Qt>

namespace wyndlark::ui {

// One key press as the boxes read it: the key, the text it types and the modifiers held.
struct StripKey {
    int key = 0;
    QString text;
    Qt::KeyboardModifiers modifiers;
};

} // namespace wyndlark::ui
