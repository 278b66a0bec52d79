#pragma once

#include <cstddef>

namespace vel {
class COMMAND_LINE;
}

namespace gprj {

// The configuration folder, where the options file lives. "-ini" names it: a
// value beginning with "./" or ".\" lies in the program folder (or "."), any
// other is used as it is. Without "-ini" it is "$XDG_CONFIG_HOME/brakkon2",
// or "~/.config/brakkon2" when that is unset or not absolute, made with mode
// 0700 when missing. False, with out empty, when no folder can be named or
// made, or the name does not fit out: a name is never cut.
bool resolveConfigFolder(const vel::COMMAND_LINE* commandLine, const char* programFolder, char* out,
                         std::size_t size);
// Whether the options file can be written in the folder; false with errno
// telling why.
bool isUsableConfigFolder(const char* folder);

}  // namespace gprj
