#pragma once

#include <cstdint>

namespace fs {

// Access of an open: 0 only asks about the file.
inline constexpr std::uint32_t OPEN_FILE_QUERY = 0;
inline constexpr std::uint32_t OPEN_FILE_READ = 1;
inline constexpr std::uint32_t OPEN_FILE_WRITE = 2;
inline constexpr std::uint32_t OPEN_FILE_READWRITE = 3;

// Sharing asked of other opens of the same file.
inline constexpr std::uint32_t OPEN_FILE_SHARE_NONE = 0;
inline constexpr std::uint32_t OPEN_FILE_SHARE_READ = 1;
inline constexpr std::uint32_t OPEN_FILE_SHARE_WRITE = 2;

// Open flags; of the creation flags the first in this order wins.
inline constexpr std::uint32_t OPEN_FILE_CREATENEW = 1;
inline constexpr std::uint32_t OPEN_FILE_OPENEXIST = 2;
inline constexpr std::uint32_t OPEN_FILE_CREATEALWAYS = 4;
inline constexpr std::uint32_t OPEN_FILE_OPENALWAYS = 8;
inline constexpr std::uint32_t OPEN_FILE_TEMPORARY = 16;
inline constexpr std::uint32_t OPEN_FILE_SELFDELETE = 32;
inline constexpr std::uint32_t OPEN_FILE_APPEND = 64;
inline constexpr std::uint32_t OPEN_FILE_TRUNC = 128;

}  // namespace fs
