#pragma once

#include <cstdint>

#include "platform/window/messages.h"

// The main window and its message queue over SDL2. SDL's events become the
// engine's window messages; posted messages wait in our own queue and come out
// before the window system's. Main thread only.
namespace platform::window {

// Starts the video and event systems; false with errorText() when no video driver works.
bool initVideo();
void shutdownVideo();
const char* errorText();
// The video driver in use ("x11", "wayland", "offscreen" ...); null before initVideo.
const char* videoDriverName();
// Whether the driver in use shows nothing on a screen ("offscreen", "dummy");
// before initVideo, whether the environment names no display.
bool isHeadlessVideo();

// Creates the one main window, hidden; false when it cannot be created.
bool createMainWindow(const char* title, int width, int height);
void destroyMainWindow();
WindowHandle mainWindow();
void showMainWindow(bool show);
void setMainWindowTitle(const char* title);
// "" without a main window.
const char* mainWindowTitle();
// The client area's size; 0 x 0 without a main window.
void resizeMainWindow(int width, int height);
void mainWindowSize(int* width, int* height);
// Full screen at the mode (refresh 0: the desktop's); false, windowed still,
// when the display refuses it.
bool setMainWindowFullScreen(int width, int height, int refresh);
bool isMainWindowFullScreen();
// Whether either Shift key is held, as far as the window system has told us.
bool isShiftKeyDown();
// The pointer in the pixels of the window that has it, as far as the window
// system has told us.
void cursorPosition(int* x, int* y);
// The SDL window behind the handle, for the GPU layer.
void* sdlWindow(WindowHandle window);

// Takes the next message without waiting; false when the queue is empty.
bool peekMessage(Message* out);
// Blocks until a message is queued (or 100 ms passed).
void waitMessage();
void postMessage(const Message& message);

// What the system does with a message no handler claimed: Alt+F4 closes.
std::int64_t defaultWindowProc(const Message& message);

// A modal message box; written to standard error when no display can show it.
void showMessageBox(const char* caption, const char* text, bool error);

// The virtual key of an SDL keycode, 0 when it has none.
std::uint32_t virtualKeyFromSdlKey(std::int32_t sdlKey);

}  // namespace platform::window
