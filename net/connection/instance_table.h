#pragma once

#include <sys/types.h>

#include <cstdint>

namespace net::conx {

// The table of the program's processes on one computer, in shared memory:
// 128 process ids, -1 for a free slot. A process's slot number tells its
// identity apart from those of other copies of the game on that computer.
class InstanceTable {
 public:
  static constexpr std::uint32_t kSlots = 128;
  static constexpr std::uint32_t kBytes = kSlots * sizeof(std::int32_t);
  static constexpr std::uint32_t kComputerNameLength = 15;

  // `name` is the shared-memory object's name, "/" first.
  explicit InstanceTable(const char* name);
  ~InstanceTable();
  InstanceTable(const InstanceTable&) = delete;
  InstanceTable& operator=(const InstanceTable&) = delete;

  // The slot of this process, taking the first free one on the first call
  // and freeing the slots of ended processes. Without the table, pid modulo
  // 10; with every slot held by other live processes, pid modulo 128 without
  // taking one.
  std::int32_t acquire();

  // Alive when the process exists, also one of another user's.
  static bool isProcessAlive(std::int32_t pid);
  // The host name, cut to 15 characters; "" when it cannot be read.
  static const char* computerName();
  // "/PC-<computer>-ORN".
  static void defaultName(char* out, std::uint32_t capacity);

 private:
  bool map();

  char name_[64];
  std::int32_t* slots_ = nullptr;
  bool tried_ = false;
};

}  // namespace net::conx
