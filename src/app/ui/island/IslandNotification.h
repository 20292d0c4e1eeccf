#pragma once

#include "platform/DistributedNotification.h"

namespace wyndlark::ui {

// One notification between island peers, with who sent it as the bus vouches for it.
using IslandNotification = platform::DistributedNotification;

} // namespace wyndlark::ui
