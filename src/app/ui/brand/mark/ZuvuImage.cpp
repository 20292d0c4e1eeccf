/*
 * Picks the mark's accessibility label by state; every state other than awake reads as idle.
 */
#include "app/ui/brand/mark/ZuvuImage.h"

#include <QCoreApplication>

namespace wyndlark::ui {

QString ZuvuImage::label(ZuvuState state) {
    return state == ZuvuState::awake
               ? QCoreApplication::translate("ZuvuImage", "Wyndlark, keeping the Mac awake")
               : QCoreApplication::translate("ZuvuImage", "Wyndlark, idle");
}

} // namespace wyndlark::ui
