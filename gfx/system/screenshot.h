#pragma once

#include <cstddef>
#include <ctime>

namespace gfx::system {

inline constexpr int kScreenshotBmp = 0;
inline constexpr int kScreenshotJpeg = 1;

// "screenshot_DDMMYYYY_hhmmss" of a local time.
void screenshotName(const std::tm& time, char* out, std::size_t capacity);

// Writes the back buffer to the current working folder as name.bmp (kind 0)
// or name.jpg (kind 1); a null name is made from the local time now. False
// when nothing could be captured or written.
bool saveScreenshot(const char* name, int kind);

}  // namespace gfx::system
