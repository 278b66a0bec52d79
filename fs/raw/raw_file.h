#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

// Raw file slots: a few plain files opened straight on host paths, outside
// the drives, for the log file and the options file. A slot pointer is the
// handle callers hold. Reads and writes move every byte or report failure.
namespace fs::raw {

struct Slot;

inline constexpr int kSlotCount = 16;
// The longest path the slots' callers need to build, terminator included.
inline constexpr std::size_t kPathCapacity = PATH_MAX;

// Seek origins of the raw slots (the streams count from 1).
inline constexpr int kSeekBegin = 0;
inline constexpr int kSeekEnd = 1;
inline constexpr int kSeekCurrent = 2;

// An existing file for reading; null when no slot is free or the open fails.
Slot* openRead(const char* path);
// A file created anew (an existing one is truncated) for writing.
Slot* openWrite(const char* path);
// False for null or when the system reports a failed close; the slot is free either way.
bool close(Slot* slot);
bool seek(Slot* slot, std::int32_t offset, int origin);
bool read(Slot* slot, void* buffer, std::uint32_t size);
bool write(Slot* slot, const void* buffer, std::uint32_t size);
// Formats into 4096 bytes (the text and its terminator must fit) and writes the text.
[[gnu::format(printf, 2, 3)]] bool printf(Slot* slot, const char* format, ...);
// The file's size, its low 32 bits.
std::uint32_t size(Slot* slot);
// Puts what was written on the disk.
bool sync(Slot* slot);

Slot* allocSlot();
void freeSlot(Slot* slot);

// Removes a file (never a folder); false when there was none or it stays.
bool remove(const char* path);
// Moves a finished file over another in one step and puts the rename on the
// disk: the target is then either the old file or the new one whole.
bool replace(const char* from, const char* to);

}  // namespace fs::raw
