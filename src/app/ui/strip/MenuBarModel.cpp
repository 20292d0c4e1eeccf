/*
 * Holds the strip's observable state, on the main thread only. Each setter stores a value and
 * emits that field's own change signal only when the value differs. The bounce counters and input
 * edits signal on every call.
 */
#include "app/ui/strip/MenuBarModel.h"

#include "runtime/MainThread.h"

namespace wyndlark::ui {

MenuBarModel::MenuBarModel(QObject* parent)
    : QObject(parent) {
    runtime::assertMainThread();
}

// An equal value, by operator==, emits nothing. The member-function pointer picks which signal
// fires, and it fires after the store, so observers read the new value.
template <typename T>
void MenuBarModel::assign(T& field, const T& value, void (MenuBarModel::*changed)()) {
    runtime::assertMainThread();
    if (field == value) {
        return;
    }
    field = value;
    (this->*changed)();
}

void MenuBarModel::setPhase(const MenuBarPhase& phase) {
    assign(m_phase, phase, &MenuBarModel::phaseChanged);
}

void MenuBarModel::setStartError(const OptionalText& text) {
    assign(m_startError, text, &MenuBarModel::startErrorChanged);
}

void MenuBarModel::setInput(const DurationInput& input) {
    assign(m_input, input, &MenuBarModel::inputChanged);
}

// Emits inputChanged even when the edit changes nothing or returns false; the returned bool is
// only the edit's own answer, passed back to the caller.
bool MenuBarModel::editInput(const std::function<bool(DurationInput&)>& edit) {
    runtime::assertMainThread();
    const bool result = edit(m_input);
    emit inputChanged();
    return result;
}

void MenuBarModel::setFocused(DurationField field) {
    assign(m_focused, field, &MenuBarModel::focusedChanged);
}

void MenuBarModel::setSlotsPresent(bool present) {
    assign(m_slotsPresent, present, &MenuBarModel::slotsPresentChanged);
}

void MenuBarModel::setVisiblePills(int count) {
    assign(m_visiblePills, count, &MenuBarModel::visiblePillsChanged);
}

void MenuBarModel::setPillsCollapsing(bool collapsing) {
    assign(m_pillsCollapsing, collapsing, &MenuBarModel::pillsCollapsingChanged);
}

void MenuBarModel::setFocusVisible(bool visible) {
    assign(m_focusVisible, visible, &MenuBarModel::focusVisibleChanged);
}

void MenuBarModel::setPendingCountdown(const OptionalText& text) {
    assign(m_pendingCountdown, text, &MenuBarModel::pendingCountdownChanged);
}

void MenuBarModel::setPendingProjection(const OptionalStartProjection& projection) {
    assign(m_pendingProjection, projection, &MenuBarModel::pendingProjectionChanged);
}

// The counter only grows and each call emits, so repeated bounces each reach observers as a fresh
// count, for example 3 becoming 4.
void MenuBarModel::bounceIcon() {
    runtime::assertMainThread();
    ++m_iconBounce;
    emit iconBounceChanged();
}

void MenuBarModel::bounceFocus() {
    runtime::assertMainThread();
    ++m_focusBounce;
    emit focusBounceChanged();
}

void MenuBarModel::bounceReject() {
    runtime::assertMainThread();
    ++m_rejectBounce;
    emit rejectBounceChanged();
}

} // namespace wyndlark::ui
