#pragma once

namespace wyndlark::ui {

// This process's place at the notch.
enum class IslandRole { inactive, leader, follower };

} // namespace wyndlark::ui
