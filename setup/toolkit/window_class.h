#pragma once

#include <cstdint>

#include "setup/toolkit/types.h"

// The toolkit's own window classes, by name, so that a dialog template can
// hold them beside the standard controls.
namespace wcc {

using CreateProc = WindowHandle (*)(std::uint32_t style, std::uint32_t extendedStyle, WindowHandle parent, int id,
                                    const RECT& rect, const char* text);

// False when the name is taken or empty.
bool RegisterWindowClass(const char* name, CreateProc create);
bool UnregisterWindowClass(const char* name);
// Null for a name nobody registered; names compare without case.
CreateProc FindWindowClass(const char* name);

// Makes a window of one of the toolkit's classes, its events going to the
// class's procedure; null without a parent.
WindowHandle CreateClassWindow(platform::ui::Kind kind, const char* className, platform::ui::Sink* procedure,
                               std::uint32_t style, WindowHandle parent, int id, const RECT& rect, const char* text);
// Sends a class's own message; answers its result.
std::intptr_t SendClassMessage(WindowHandle w, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);

}  // namespace wcc
