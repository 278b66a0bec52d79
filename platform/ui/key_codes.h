#pragma once

#include <cstdint>

namespace platform::ui {

// The game's virtual key for a GDK key value; 0 for a key it has no number for.
std::uint32_t virtualKeyFromKeyval(unsigned keyval);

}  // namespace platform::ui
