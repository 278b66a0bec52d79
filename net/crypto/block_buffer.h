#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace crypto::detail {

// The block buffering both hashes share: fills the partial block, compresses
// whole blocks straight from the input and keeps the rest. length counts every
// byte ever given, so length % kBlockSize is what the buffer holds.
template <std::size_t kBlockSize, typename Compress>
void bufferBlocks(std::uint8_t (&buffer)[kBlockSize], std::uint64_t& length, const void* data, std::size_t size,
                  Compress compress) {
  auto in = static_cast<const std::uint8_t*>(data);
  std::size_t used = length % kBlockSize;
  length += size;
  if (used > 0) {
    std::size_t take = std::min(size, kBlockSize - used);
    std::memcpy(buffer + used, in, take);
    in += take;
    size -= take;
    if (used + take < kBlockSize) return;
    compress(buffer);
  }
  for (; size >= kBlockSize; in += kBlockSize, size -= kBlockSize) compress(in);
  std::memcpy(buffer, in, size);
}

}  // namespace crypto::detail
