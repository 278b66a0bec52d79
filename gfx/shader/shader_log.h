#pragma once

#include <cstdint>
#include <string>

#include "gfx/device/device_wrappers.h"

namespace gfx {

struct HwShaderDebugInfo;

// One line of a driver's compile log split into the body's line number and
// the message ("0:12(5): error: ..." and "0(12) : error ..." forms); false
// for a line without a location.
bool splitDriverLine(const std::string& line, std::uint32_t* bodyLine, std::string* message);

// Logs why a pass's programs were not built, each driver line as
// "<file>:<line>: <message>" against the file the debug information names,
// with the shader and the pass.
void reportShaderError(const HwShaderDebugInfo* info, std::uint32_t pass, const win32::ShaderPairError& error);

}  // namespace gfx
