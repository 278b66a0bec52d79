#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tools {

// Puts the bytes at a host path through a fresh temporary file beside it and
// a rename, so a reader never sees half a file. Only a regular file is
// replaced: a device node, a link or a folder at the path is refused. Empty
// on success, otherwise what went wrong.
std::string writeHostFile(const std::string& hostPath, const std::uint8_t* data, std::size_t size);

}  // namespace tools
