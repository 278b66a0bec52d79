#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct evp_md_ctx_st;

namespace platform::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 over OpenSSL, fed in pieces. A digest that cannot be computed is
// reported to the log sink and comes out all zero, which matches nothing a
// manifest lists.
class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();

  void update(const void* data, std::size_t size);
  // Ends the digest; the object starts again afterwards.
  Sha256Digest finish();

 private:
  void restart();

  evp_md_ctx_st* context_ = nullptr;
  bool failed_ = false;
};

Sha256Digest sha256(const void* data, std::size_t size);

}  // namespace platform::crypto
