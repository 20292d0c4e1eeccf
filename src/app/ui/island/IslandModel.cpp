/*
 * Setters for the island's observable state: each asserts the main thread, returns without a
 * signal when the value is unchanged, and otherwise stores the new value and emits its change
 * signal with it.
 */
#include "app/ui/island/IslandModel.h"

#include "runtime/MainThread.h"

namespace wyndlark::ui {

IslandModel::IslandModel(QObject* parent)
    : QObject(parent) {
    runtime::assertMainThread();
}

void IslandModel::setMode(Mode mode) {
    runtime::assertMainThread();
    // Writing the mode already held emits nothing, so listeners see only real transitions.
    if (mode == m_mode) {
        return;
    }
    m_mode = mode;
    emit modeChanged(mode);
}

void IslandModel::setNotch(QSizeF notch) {
    runtime::assertMainThread();
    // Exact comparison: QSizeF's fuzzy one would swallow a real change of a fraction of a point.
    if (notch.width() == m_notch.width() && notch.height() == m_notch.height()) {
        return;
    }
    m_notch = notch;
    emit notchChanged(notch);
}

void IslandModel::setPanelHeight(double height) {
    runtime::assertMainThread();
    // Exact comparison here as well, so any fractional change in the measured height is stored and
    // signalled.
    if (height == m_panelHeight) {
        return;
    }
    m_panelHeight = height;
    emit panelHeightChanged(height);
}

void IslandModel::setPointerInside(bool inside) {
    runtime::assertMainThread();
    if (inside == m_pointerInside) {
        return;
    }
    m_pointerInside = inside;
    emit pointerInsideChanged(inside);
}

void IslandModel::setCompact(bool compact) {
    runtime::assertMainThread();
    if (compact == m_compact) {
        return;
    }
    m_compact = compact;
    emit compactChanged(compact);
}

} // namespace wyndlark::ui
