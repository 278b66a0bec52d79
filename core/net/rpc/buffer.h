#pragma once

#include <atomic>
#include <cstdint>

namespace net::rpc {

// Where a call is encoded. get returns bytes that stay the caller's until
// release, or null (and then holds nothing).
class Buffer {
 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  virtual ~Buffer() = default;

  virtual std::uint8_t* get() = 0;
  virtual void release(std::uint8_t* bytes) = 0;

  std::uint32_t size() const { return size_.load(std::memory_order_acquire); }

 protected:
  void setSize(std::uint32_t size) { size_.store(size, std::memory_order_release); }

 private:
  std::atomic<std::uint32_t> size_{0};
};

// The manager's shared call buffer: get locks the manager, release unlocks it.
// Without a manager it gives null.
class ManagerBuffer final : public Buffer {
 public:
  static ManagerBuffer& instance();

  std::uint8_t* get() override;
  void release(std::uint8_t* bytes) override;

 private:
  friend class Manager;
  ManagerBuffer() = default;
};

}  // namespace net::rpc
