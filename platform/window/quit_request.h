#pragma once

// A quit the process was asked for (SIGINT, SIGTERM, the window system's),
// seen without taking it: it stays queued for the message loop.
namespace platform::window {

// False before the video system started.
bool quitRequested();

}  // namespace platform::window
