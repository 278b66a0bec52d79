#pragma once

#include <atomic>
#include <cstdint>

namespace thread {

// One thread-local-storage index owned by a static object (define it
// constinit). Construction is constant so that other static constructors may
// use the slot in any order; the index is taken on first use and freed by
// the destructor. The stored word is the index plus one, 0 meaning none yet.
class TlsSlot {
 public:
  constexpr TlsSlot() = default;
  ~TlsSlot();
  TlsSlot(const TlsSlot&) = delete;
  TlsSlot& operator=(const TlsSlot&) = delete;

  // vel::kTlsOutOfIndexes when the system had none left.
  std::uint32_t index();
  void* get();
  bool set(void* value);

 private:
  std::atomic<std::uint64_t> stored_{0};
};

}  // namespace thread
