#pragma once

#include <mutex>

namespace orn {

// Held around each frame's render; the loading screen's thread takes it while it draws.
std::recursive_mutex& renderLock();

// While the hold answers true (a loading screen shows, and its own thread
// draws) the render steps do nothing; without one they always run.
using RenderHold = bool (*)();
void setRenderHold(RenderHold hold);
bool renderHeld();

}  // namespace orn
