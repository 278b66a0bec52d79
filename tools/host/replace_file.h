#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools::host {

// Puts the bytes at the path through a temporary file beside it, created
// exclusively, and a rename. Only a regular file is replaced: a device node, a
// FIFO, a link or a folder at the path is refused and left as it is. False,
// with the reason in error, when that or a write fails.
bool replaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error);

}  // namespace tools::host
