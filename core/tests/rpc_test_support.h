#pragma once

#include <cstdint>
#include <vector>

#include "core/net/rpc/buffer.h"

namespace rpctest {

// A call buffer of the test's own, with no lock.
class LocalBuffer : public net::rpc::Buffer {
 public:
  explicit LocalBuffer(std::uint32_t size) : bytes_(size) { setSize(size); }
  std::uint8_t* get() override { return bytes_.data(); }
  void release(std::uint8_t*) override {}

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace rpctest
