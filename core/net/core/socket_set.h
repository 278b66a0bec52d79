#pragma once

#include <cstdint>

#include "core/net/core/sockets.h"

namespace net::core::sockets {

// Up to 64 sockets, each with a value of its caller, waited on together.
// A set belongs to one thread.
class SocketSet {
 public:
  static constexpr std::uint32_t kCapacity = 64;

  void clear() { count_ = 0; }
  // Ignored when the set is full.
  void add(Socket s, void* userData);
  // Moves the last socket into the place of the removed one. Answers the index
  // where it was, or the count when it is not in the set.
  std::uint32_t remove(Socket s);
  // Waits until one of the sockets can be read (or has closed or failed) or
  // the time runs out. Writes the values of the readable sockets to `out`,
  // in set order, and answers their number: 0 on time-out or error.
  std::uint32_t waitReadable(std::uint32_t milliseconds, void** out) const;

  std::uint32_t count() const { return count_; }
  Socket socket(std::uint32_t index) const { return sockets_[index]; }
  void* userData(std::uint32_t index) const { return userData_[index]; }

 private:
  std::uint32_t count_ = 0;
  Socket sockets_[kCapacity];
  void* userData_[kCapacity];
};

}  // namespace net::core::sockets
