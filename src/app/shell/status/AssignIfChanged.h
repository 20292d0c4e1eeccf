#pragma once

#include "runtime/MainThread.h"

#include <utility>

namespace wyndlark {

// The change rule of the observable status objects: stores `value` and emits `changed` on
// `object` only when it differs from what `field` holds, so an equal write redraws nothing.
template <typename Object, typename T, typename Signal>
void assignIfChanged(Object& object, T& field, T value, Signal changed) {
    runtime::assertMainThread();
    if (field == value) {
        return;
    }
    field = std::move(value);
    (object.*changed)();
}

} // namespace wyndlark
