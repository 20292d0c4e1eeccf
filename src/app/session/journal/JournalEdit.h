#pragma once

#include "app/state/RuntimeState.h"

#include <functional>

namespace wyndlark {

// One change of the recovery journal, made in place on a copy of it.
using JournalEdit = std::function<void(RuntimeState&)>;

} // namespace wyndlark
