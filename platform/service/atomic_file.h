#pragma once

#include <cstddef>
#include <string>

namespace service::detail {

// Replaces the file at path with the bytes, or leaves it as it was: the bytes
// go to "<path>.tmp" (never through a link), are synced, renamed over the
// target, and the folder is synced so the rename survives a crash. A
// temporary name that is taken by anything but a regular file fails the write.
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size);

// Reads a whole regular file of at most maxSize bytes into bytes; false when
// there is none, it is not a regular file, or it is larger.
bool readWholeFile(const std::string& path, std::size_t maxSize, std::string* bytes);

}  // namespace service::detail
