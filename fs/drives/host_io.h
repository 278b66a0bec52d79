#pragma once

#include <cstdint>

namespace fs::detail {

// Whole transfers at a file offset: short counts are retried until every
// byte moved, so false means an error or the file ending first.
bool readAt(int fd, void* buffer, std::uint64_t size, std::uint64_t offset);
bool writeAt(int fd, const void* buffer, std::uint64_t size, std::uint64_t offset);

}  // namespace fs::detail
