// Console command lines come from script files: any bytes must split safely.
#include <cstdint>
#include <cstring>
#include <string>

#include "app/vel/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);  // stops at the first zero when parsed
  const char separators[] = {' ', ','};
  for (char separator : separators) {
    vel::COMMAND_LINE cmd(text.c_str(), separator, '"');
    std::size_t total = 0;
    for (std::int32_t i = 0; i < cmd.Count(); ++i) {
      total += std::strlen(cmd.GetArg(i, false)) + std::strlen(cmd.GetArg(i, true));
      std::int32_t index = -1;
      bool atEnd = false;
      if (cmd.FindNextArg(cmd.GetArg(i), &index, &atEnd) && (index <= 0 || index >= cmd.Count())) __builtin_trap();
    }
    if (total > 2 * size) __builtin_trap();
  }
  return 0;
}
