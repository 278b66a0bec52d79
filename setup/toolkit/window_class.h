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

}  // namespace wcc
