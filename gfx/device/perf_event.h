#pragma once

// Marks for graphics debuggers (apitrace and the like): a named group around
// the calls between begin and end, where the context offers debug groups.
namespace gfx {

// The name is cut to its first 63 bytes.
void beginPerfEvent(const char* text);
void endPerfEvent();

}  // namespace gfx
